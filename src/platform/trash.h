#pragma once
// The desktop trash of freedesktop.org: what is deleted on the home volume
// goes to the home trash ($XDG_DATA_HOME/Trash, default ~/.local/share/Trash);
// what is deleted on another volume goes to that volume's own trash,
// $topdir/.Trash/$uid when $topdir/.Trash is a real folder with the sticky
// bit, else $topdir/.Trash-$uid. Nothing is ever copied across volumes: an
// entry whose volume has no usable trash stays where it is and is reported.
//
// Each trashed entry gets info/<name>.trashinfo with its original path
// (percent-encoded bytes, so names that are not UTF-8 survive) and the
// deletion time, written before the entry is renamed into files/<name>.
//
// Not thread-safe: one CTrash per thread. It remembers the trash folder of
// every volume it has met, so trashing many entries costs two small writes
// and one rename each.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace morvane {

enum class TrashErrorKind {
    None,
    Vanished, // the entry is not there any more
    NoTrash,  // its volume has no trash we may use (read-only, not permitted, ...)
    System,   // another failure; `code` is errno
};

struct TrashOutcome {
    bool ok = false;
    TrashErrorKind kind = TrashErrorKind::None;
    int code = 0;
    std::string trashedAs; // full path below files/ when ok
    std::string infoFile;  // full path of the .trashinfo when ok
};

class CTrash {
public:
    // `homeTrash` empty: taken from XDG_DATA_HOME / HOME at construction.
    explicit CTrash(std::string homeTrash = {});

    // Moves the file, folder or link at the absolute `path` to its trash.
    TrashOutcome Trash(const std::string& path);

    const std::string& HomeTrash() const { return m_home; }

    // RFC 2396 escaping of every byte but unreserved characters and '/'.
    static std::string EncodePath(std::string_view path);
    // Text of an info file.
    static std::string InfoText(std::string_view encodedPath, std::int64_t unixTime);

private:
    // The trash folder (holding files/ and info/) for entries on `dev`, or
    // empty when there is none; `relativeTo` gets the volume's top folder
    // when paths are stored relative to it.
    std::string TrashFor(dev_t dev, const std::string& path, std::string& relativeTo, int& error);
    std::string VolumeTrash(const std::string& top, int& error);

    struct Known {
        std::string trash;
        std::string top; // empty for the home trash (absolute paths)
        int error = 0;
    };
    std::string m_home;
    std::map<dev_t, Known> m_known;
};

} // namespace morvane
