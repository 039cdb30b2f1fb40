/* A plain client on the kernel's UDP: each name of the file (one a line) asked as an address
 * query of the same form the stack sends, one at a time, waiting for each reply (a reply with
 * another identification is skipped). Prints "kernel COUNT ANSWERED MICROSECONDS".
 * Usage: dns_client SERVER FILE */
#include <arpa/inet.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

static int build(unsigned char *q, unsigned id, const char *name)
{
    int at = 12;
    memset(q, 0, 12);
    q[0] = id >> 8, q[1] = id, q[2] = 1, q[5] = 1;
    while (*name && *name != '.') {
        const char *dot = strchr(name, '.');
        int n = dot ? (int)(dot - name) : (int)strlen(name);
        if (n == 0 || n > 63 || at + n + 6 > 512)
            return 0;
        q[at++] = (unsigned char)n;
        memcpy(q + at, name, n);
        at += n;
        name += n + (dot ? 1 : 0);
    }
    q[at++] = 0;
    q[at++] = 0, q[at++] = 1, q[at++] = 0, q[at++] = 1;
    return at;
}

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    FILE *f = fopen(argv[2], "r");
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    struct sockaddr_in a = {0};
    a.sin_family = AF_INET;
    a.sin_port = htons(53);
    if (!f || s < 0 || inet_pton(AF_INET, argv[1], &a.sin_addr) != 1 || connect(s, (struct sockaddr *)&a, sizeof a))
        return 1;
    struct timeval tv = {4, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    static char names[4000][300];
    int count = 0;
    while (count < 4000 && fgets(names[count], sizeof names[count], f)) {
        names[count][strcspn(names[count], "\r\n")] = 0;
        if (names[count][0])
            ++count;
    }
    struct timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    int answered = 0;
    for (int i = 0; i < count; ++i) {
        unsigned char q[512], r[512];
        unsigned id = (unsigned)(i + 1) & 0xFFFF;
        int n = build(q, id, names[i]);
        if (n == 0 || send(s, q, n, 0) != n)
            continue;
        for (;;) {
            ssize_t got = recv(s, r, sizeof r, 0);
            if (got < 0)
                break;
            if (got >= 2 && ((r[0] << 8) | r[1]) == id) {
                ++answered;
                break;
            }
        }
    }
    clock_gettime(CLOCK_MONOTONIC, &t1);
    long long us = (t1.tv_sec - t0.tv_sec) * 1000000LL + (t1.tv_nsec - t0.tv_nsec) / 1000;
    printf("kernel %d %d %lld\n", count, answered, us);
    return 0;
}
