#pragma once
// Where a write to a path lands when symbolic links are followed.
#include <string>

namespace morvane {

// The file `path` names once symbolic links are followed (relative targets
// taken from the link's folder); it need not exist: a dangling link names the
// file a write would create. `path` itself when it is not a link. Empty, with
// errno ELOOP, after 40 links.
std::string FollowLinks(std::string path);

} // namespace morvane
