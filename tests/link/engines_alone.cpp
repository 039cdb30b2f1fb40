// Links the engine libraries whole, without any window library; see CMakeLists.txt here.
int main() { return 0; }
