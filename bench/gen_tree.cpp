// gen_tree DIR [FILES FOLDERS]: builds the benchmark tree below DIR.
//
// The tree is the same on every run (a fixed pseudo-random sequence; no
// argument changes it): by default 500,000 files in 25,000 folders, folders at most 8
// levels below DIR. Each new folder hangs below a randomly chosen earlier
// folder that is less than 8 levels deep; each file lies in a randomly chosen
// folder (DIR included). File lengths run from 0 bytes to 64 KiB. To keep the
// generation fast and the disk use small, most files are sparse (ftruncate to
// their length: no data blocks); one file in eight gets its bytes really
// written (then it is at most 8 KiB long), so `du` and the compressed-size
// option see real blocks too. Four large sparse files (1 to 6 GiB) lie in DIR.
// Names mix ASCII and Japanese.
//
// Idempotent: when DIR/.complete exists nothing is done. The marker is an
// empty file and counts as one more file when DIR is surveyed.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Rng {
    std::uint64_t state = 0x4d6f7276616e6531ULL; // fixed
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    std::uint64_t below(std::uint64_t n) { return next() % n; }
};

const char* const kJapanese[] = {"資料", "写真", "ﾃﾞｰﾀ", "報告書", "音楽", "バックアップ"};

std::string MakeName(Rng& rng, std::size_t serial, bool folder)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789_-";
    std::string name;
    if (rng.below(10) == 0)
        name = kJapanese[rng.below(sizeof kJapanese / sizeof *kJapanese)];
    const std::size_t len = 4 + rng.below(12);
    for (std::size_t i = 0; i < len; ++i)
        name += kLetters[rng.below(sizeof kLetters - 1)];
    name += '_' + std::to_string(serial); // unique within the tree
    if (!folder) {
        static const char* const kExt[] = {".txt", ".jpg", ".dat", ".cpp", ".log", ""};
        name += kExt[rng.below(6)];
    }
    return name;
}

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "gen_tree: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: gen_tree DIR [FILES FOLDERS]\n");
        return 2;
    }
    const std::string root = argv[1];
    const std::size_t fileCount = argc == 4 ? std::strtoull(argv[2], nullptr, 10) : 500000;
    const std::size_t folderCount = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 25000;
    const std::string marker = root + "/.complete";
    if (access(marker.c_str(), F_OK) == 0) {
        std::printf("%s is complete\n", root.c_str());
        return 0;
    }
    if (mkdir(root.c_str(), 0755) != 0 && errno != EEXIST)
        Fail(root);

    Rng rng;
    // Folder 0 is DIR itself; paths are relative to DIR.
    std::vector<std::string> paths{"."};
    std::vector<int> depth{0};
    std::vector<std::uint32_t> shallow{0}; // folders that may still get children
    for (std::size_t i = 1; i <= folderCount; ++i) {
        const std::uint32_t parent = shallow[rng.below(shallow.size())];
        const std::string path = paths[parent] + "/" + MakeName(rng, i, true);
        if (mkdirat(AT_FDCWD, (root + "/" + path).c_str(), 0755) != 0 && errno != EEXIST)
            Fail(path);
        paths.push_back(path);
        depth.push_back(depth[parent] + 1);
        if (depth.back() < 8)
            shallow.push_back(static_cast<std::uint32_t>(i));
    }

    std::vector<std::uint32_t> filesIn(paths.size(), 0);
    for (std::size_t i = 0; i < fileCount; ++i)
        ++filesIn[rng.below(paths.size())];

    std::vector<char> data(8192, 'm');
    std::size_t serial = 0;
    for (std::size_t f = 0; f < paths.size(); ++f) {
        const int dirFd = open((root + "/" + paths[f]).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0)
            Fail(paths[f]);
        for (std::uint32_t k = 0; k < filesIn[f]; ++k) {
            const std::string name = MakeName(rng, ++serial, false);
            const bool real = rng.below(8) == 0;
            const std::uint64_t size = real ? rng.below(8193) : rng.below(65537);
            const int fd = openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0)
                Fail(paths[f] + "/" + name);
            if (real ? write(fd, data.data(), size) != static_cast<ssize_t>(size)
                     : ftruncate(fd, static_cast<off_t>(size)) != 0)
                Fail(paths[f] + "/" + name);
            close(fd);
        }
        close(dirFd);
    }
    for (int i = 0; i < 4; ++i) {
        const std::string path = root + "/large_sparse_" + std::to_string(i) + ".img";
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ftruncate(fd, static_cast<off_t>((1ULL + rng.below(6)) << 30)) != 0)
            Fail(path);
        close(fd);
    }
    const int fd = open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        Fail(marker);
    close(fd);
    std::printf("%s: %zu files in %zu folders\n", root.c_str(), fileCount + 4, folderCount);
    return 0;
}
