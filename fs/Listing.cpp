/*
 * Details sit in one vector and entries refer to them by index, one per side. MergeByName acts
 * only on entries from MergeStart on, and only once a BACKUP-only entry was added; it joins a
 * DOS-only and a BACKUP-only entry of the same short name into one. Sorting puts folders first,
 * and MarkDifferences flags pairs whose sides disagree.
 */
#include "fs/Listing.h"

#include <algorithm>

namespace zelvorin {

Listing FolderListing;

void ClearListing(Listing& listing) {
    listing.Entries.clear();
    listing.Details.clear();
    listing.MergeStart = 0;
    listing.DosFolder = 0;
    listing.BackupFolder = 0;
    listing.MergeState = MergeNothingAdded;
}

namespace {

// A negative index, NoDetail included, or one past the end gives nullptr.
const FileDetail* DetailAt(const Listing& listing, std::int32_t index) {
    if (index < 0 || std::size_t(index) >= listing.Details.size()) return nullptr;
    return &listing.Details[std::size_t(index)];
}

}  // namespace

const FileDetail* EntryDetail(const Listing& listing, const ListEntry& entry) {
    // DOS decides when the name is on both sides, so a name that is a folder on one side and a
    // file on the other sorts by its DOS detail.
    if (entry.Flags & OnDos) return DetailAt(listing, entry.DosDetail);
    if (entry.Flags & OnBackup) return DetailAt(listing, entry.BackupDetail);
    return nullptr;
}

bool IsFolderEntry(const Listing& listing, const ListEntry& entry) {
    const FileDetail* detail = EntryDetail(listing, entry);
    return detail != nullptr && (detail->Attributes & DetailFolder) != 0;
}

std::int32_t AppendDetail(Listing& listing, FileDetail detail) {
    listing.Details.push_back(std::move(detail));
    return static_cast<std::int32_t>(listing.Details.size() - 1);
}

void MergeByName(Listing& listing) {
    if (listing.MergeState == MergeNothingAdded) return;
    std::vector<ListEntry>& entries = listing.Entries;
    const std::size_t start = std::min(listing.MergeStart, entries.size());
    for (std::size_t i = start; i < entries.size(); ++i) {
        if ((entries[i].Flags & (OnDos | OnBackup)) != OnDos) continue;
        // Only a BACKUP-only entry is a partner: pairing with another DOS entry (a name found
        // twice on a damaged disk) would drop that entry's own detail.
        for (std::size_t j = start; j < entries.size(); ++j) {
            if (j == i || (entries[j].Flags & (OnDos | OnBackup)) != OnBackup) continue;
            if (entries[j].ShortName != entries[i].ShortName) continue;
            // The merged entry keeps the DOS entry's place: A(DOS), B(DOS), A(BACKUP) from start 0
            // become A(both), B(DOS) and a hole.
            entries[i].Flags |= entries[j].Flags;
            entries[i].BackupLongName = entries[j].BackupLongName;
            entries[i].BackupDetail = entries[j].BackupDetail;
            // A zeroed entry no longer matches as BACKUP-only, so it pairs at most once.
            entries[j].Flags = 0;
            listing.MergeState = MergePaired;
            break;
        }
    }
    // No pair means no hole; remove_if keeps the survivors' order and leaves entries before start
    // untouched.
    if (listing.MergeState != MergePaired) return;
    entries.erase(std::remove_if(entries.begin() + std::ptrdiff_t(start), entries.end(),
                                 [](const ListEntry& e) { return e.Flags == 0; }),
                  entries.end());
}

void SortListing(Listing& listing) {
    // Stable, so that names found twice keep the order in which they were found.
    std::stable_sort(listing.Entries.begin(), listing.Entries.end(), [&](const ListEntry& a, const ListEntry& b) {
        // An entry with no detail sorts as a file.
        const bool folderA = IsFolderEntry(listing, a);
        const bool folderB = IsFolderEntry(listing, b);
        if (folderA != folderB) return folderA;
        return a.ShortName < b.ShortName;  // byte values, as unsigned
    });
}

void MarkDifferences(Listing& listing) {
    for (ListEntry& entry : listing.Entries) {
        // The texts are compared, not Time, so differences finer than the texts show are not
        // marked.
        if ((entry.Flags & (OnDos | OnBackup)) != (OnDos | OnBackup)) continue;
        const FileDetail* dos = DetailAt(listing, entry.DosDetail);
        const FileDetail* backup = DetailAt(listing, entry.BackupDetail);
        if (dos == nullptr || backup == nullptr) break;  // a broken entry ends the marking
        if (dos->DateText != backup->DateText || dos->TimeText != backup->TimeText || dos->Size != backup->Size ||
            entry.DosLongName != entry.BackupLongName)
            entry.Flags |= Differs;
    }
}

}  // namespace zelvorin
