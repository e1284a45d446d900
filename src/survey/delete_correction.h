#pragma once
// Keeping a survey right after entries of one folder went to the trash,
// without a new survey: the folder's and every ancestor's totals drop by what
// went, deleted subfolders leave the tree, and so do the deleted files' own
// items when every file is an item (otherwise the folder's "Files" summary
// entry shrinks and goes when it reaches zero). Plain data, one thread.
#include "survey/morvane_doc.h"

#include <string>
#include <vector>

namespace morvane {

struct DeletedEntries {
    std::vector<std::string> folders; // names (bytes) of deleted subfolders
    std::vector<std::string> files;   // names of deleted files
    double bytes = 0;                 // the deleted files' lengths
    double allocated = 0;             // the same, each rounded up to whole clusters
};

struct DeleteCorrection {
    bool found = false;              // the folder has an item in the tree
    std::vector<ItemHandle> removed; // items to delete from the tree (children of the folder)
};

// Corrects the records of `folderItem` and its ancestors and returns the
// items that must go; the caller deletes them (with the view told, and then
// sorts). `filesAreItems`: the survey showed every file as an item. Names
// compare byte for byte, as the file system does. Totals never drop below 0.
DeleteCorrection CorrectAfterDelete(CMorvaneDoc& doc, ItemHandle folderItem, const DeletedEntries& deleted,
                                    bool filesAreItems);

} // namespace morvane
