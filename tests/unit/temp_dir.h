/*
 * Makes a uniquely named directory under the system's temporary path and ties its life to the
 * object; the file helpers take names relative to it.
 */
#pragma once
// A scratch directory for one test, removed with everything in it afterwards.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "nvtest.XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs the string's own writable buffer.
        path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
        path_ += '/';
    }
    ~TempDir()
    {
        // With an error code remove_all reports failures there instead of throwing out of a
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would remove the directory while the other object still uses it.
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    // The directory, with a trailing '/'.
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + name; }

    void write(const std::string &name, const std::string &bytes) const
    {
        std::ofstream(file(name), std::ios::binary) << bytes;
    }
    std::string read(const std::string &name) const
    {
        std::ifstream in(file(name), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool exists(const std::string &name) const { return std::filesystem::exists(file(name)); }
    unsigned mode(const std::string &name) const
    {
        // Zeroed first, so a file that can't be examined reads as mode 0.
        struct stat st{};
        ::stat(file(name).c_str(), &st);
        return st.st_mode & 07777;
    }

private:
    std::string path_;
};
