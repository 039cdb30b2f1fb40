// Encode and decode of a 50 MB file of random bytes beside GNU sharutils uuencode and uudecode,
// each side reading and writing files in the same directory. Ours decodes into its temporary
// file and syncs it before naming it, as the extract command does; the decode is also shown
// beside uudecode followed by a sync of its output. Headline: the worse of the two ratios.
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/timing.h"
#include "core/line_reader.h"
#include "mail/uu_decoder.h"
#include "mail/uu_encoder.h"
#include "tests/unit/run_program.h"

namespace {

// What a sender does with the lines: each followed by a line end into a buffered file.
bool encodeOurs(const std::string &in, const std::string &out)
{
    UuEncoder enc;
    enc.open(in);
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string buffer, line;
    buffer.reserve(1 << 16);
    while (enc.nextLine(line)) {
        buffer += line;
        buffer += '\n';
        // Writing out 80 bytes short of 64 KB leaves room for one more line, at most 61 characters
        // for full uuencoded data plus its line end, so the buffer does not outgrow what was
        // reserved.
        if (buffer.size() >= (1 << 16) - 80) {
            if (::write(fd, buffer.data(), buffer.size()) != ssize_t(buffer.size()))
                return false;
            buffer.clear();
        }
    }
    // The rest that never reached the threshold. errorText is looked at only here, after the last
    // line was asked for.
    bool ok = ::write(fd, buffer.data(), buffer.size()) == ssize_t(buffer.size()) && enc.errorText.empty();
    // close stands first so that it runs even when the write before it failed.
    return ::close(fd) == 0 && ok;
}

// Decodes the file in to dir under the name its begin line gives. False when the input cannot be
// opened or the decoder has left an error text.
bool decodeOurs(const std::string &in, const std::string &dir)
{
    LineReader reader;
    if (!reader.open(in))
        return false;
    UuDecoder dec;
    // From the second round on, the output of the round before is already there and has to give
    // way.
    dec.mayReplace = [](const std::string &) { return true; };
    dec.start(dir);
    char piece[256];
    while (!reader.atEnd()) {
        bool more = false;
        size_t n = reader.readPiece(piece, sizeof piece, more);
        // Only the first piece of an overlong line is decoded; its rest is dropped, so that it is
        // not taken for a line of its own.
        if (more)
            reader.skipLine();
        dec.feedLine(std::string_view(piece, n));
    }
    dec.endArticle();
    dec.finish();
    if (!dec.errorText.empty())
        std::fprintf(stderr, "decode: %s\n", dec.errorText.c_str());
    return dec.errorText.empty();
}

// Compares in blocks of 64 KB. A file that cannot be opened counts as different.
bool sameFiles(const std::string &a, const std::string &b)
{
    FILE *fa = std::fopen(a.c_str(), "rb"), *fb = std::fopen(b.c_str(), "rb");
    bool same = fa && fb;
    std::vector<char> x(1 << 16), y(1 << 16);
    while (same) {
        size_t n = std::fread(x.data(), 1, x.size(), fa), m = std::fread(y.data(), 1, y.size(), fb);
        // The sizes are compared first, so a file that ends earlier than the other already differs
        // here. Two empty reads compare equal, and the loop then ends with same still true.
        same = n == m && std::equal(x.begin(), x.begin() + long(n), y.begin());
        if (n == 0)
            break;
    }
    if (fa)
        std::fclose(fa);
    if (fb)
        std::fclose(fb);
    return same;
}

} // namespace

int main()
{
    // An array and not a literal pointer, because mkdtemp writes the final name over the X's.
    char tmpl[] = "/tmp/nvbench-uu.XXXXXX";
    std::string dir = ::mkdtemp(tmpl);
    std::string data = dir + "/DATA.BIN", ours = dir + "/ours.uue", theirs = dir + "/theirs.uue";
    // Our decoder names its output DATA.BIN too; in a directory of its own it cannot replace the
    // input.
    std::filesystem::create_directory(dir + "/out");
    {
        // The fixed seed gives the same bytes on every run.
        std::mt19937_64 rng(7);
        std::vector<uint64_t> block(1 << 16);
        FILE *f = std::fopen(data.c_str(), "wb");
        for (size_t written = 0; written < 50u * 1000 * 1000; written += block.size() * 8) {
            for (uint64_t &w : block)
                w = rng();
            std::fwrite(block.data(), 8, block.size(), f);
        }
        std::fclose(f);
        // Blocks of 524288 bytes overshoot: 96 of them make 50331648 bytes, which are cut to
        // exactly 50000000.
        std::filesystem::resize_file(data, 50u * 1000 * 1000);
    }
    // Its result is main's exit code; the directory goes on this way out too.
    auto fail = [&](const char *what) {
        std::fprintf(stderr, "%s\n", what);
        std::filesystem::remove_all(dir);
        return 1;
    };
    if (!programInstalled("uuencode") || !programInstalled("uudecode"))
        return fail("GNU sharutils (uuencode, uudecode) is not installed");

    std::vector<double> encOurs, encTheirs, decOurs, decTheirs, decTheirsSync;
    for (int round = 0; round < 5; ++round) {
        auto t = Clock::now();
        if (!encodeOurs(data, ours))
            return fail("our encode failed");
        encOurs.push_back(msSince(t));

        t = Clock::now();
        if (runProgram({"uuencode", data, "DATA.BIN"}, theirs) != 0)
            return fail("uuencode failed");
        encTheirs.push_back(msSince(t));

        t = Clock::now();
        // Each decoder is given the other side's encoding, so the two comparisons below also check
        // that the formats agree. They run in the first round only and after the clock was read.
        if (!decodeOurs(theirs, dir + "/out"))
            return fail("our decode failed");
        decOurs.push_back(msSince(t));
        if (round == 0 && !sameFiles(dir + "/out/DATA.BIN", data))
            return fail("our decode differs from the file");

        t = Clock::now();
        if (runProgram({"uudecode", "-o", dir + "/theirs.bin", ours}) != 0)
            return fail("uudecode failed");
        decTheirs.push_back(msSince(t));
        if (round == 0 && !sameFiles(dir + "/theirs.bin", data))
            return fail("uudecode of our encoding differs from the file");

        // The decode is run again in full, so this time covers two program starts and the sync.
        t = Clock::now();
        if (runProgram({"uudecode", "-o", dir + "/theirs.bin", ours}) != 0 ||
            runProgram({"sync", dir + "/theirs.bin"}) != 0)
            return fail("uudecode failed");
        decTheirsSync.push_back(msSince(t));
    }
    double eo = median(encOurs), et = median(encTheirs), dO = median(decOurs), dt = median(decTheirs),
           ds = median(decTheirsSync);
    std::printf("encode 50 MB: ours %.1f ms, uuencode %.1f ms, ratio %.2f\n", eo, et, eo / et);
    std::printf("decode 50 MB: ours %.1f ms (synced), uudecode %.1f ms, ratio %.2f; uudecode + sync %.1f ms, ratio %.2f\n",
                dO, dt, dO / dt, ds, dO / ds);
    // Judged against uudecode without the sync, although ours includes one. A tie goes to the
    // encode.
    bool encodeWorse = eo / et >= dO / dt;
    std::printf("the worse ratio is the %s's\n", encodeWorse ? "encode" : "decode");
    std::printf("uu: ours %.1f ms, sharutils %.1f ms, ratio %.2f\n", encodeWorse ? eo : dO, encodeWorse ? et : dt,
                encodeWorse ? eo / et : dO / dt);
    std::filesystem::remove_all(dir);
    return 0;
}
