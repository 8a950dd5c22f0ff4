/*
 * Turns engine file names into host paths below one data root, matching letters without regard to
 * case on a file system that may tell them apart. A name is split into checked components, and
 * each is then looked up in a cached listing of the directory reached so far. Enumeration takes
 * the same route to find its directory, then filters that listing by name. The root and the
 * listing cache are shared by the whole process and used without a lock, so calls must not
 * overlap.
 */
#include "sys/data_path.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <map>
#include <sys/stat.h>
#include <unordered_map>

namespace sys {

namespace {

struct Directory_Listing {
    // Modification time of the directory when it was listed; a change re-reads it.
    struct timespec mtime = {};
    // Lower-cased name -> the name as it is on disk (the first one in sorted order wins).
    std::map<std::string, std::string> by_lower;
};

std::string data_root;
std::unordered_map<std::string, Directory_Listing> listings;

std::string Lower(const std::string& s) {
    std::string out = s;
    // Changes ASCII letters only, whatever the locale: other bytes pass through, so names with
    // accented or Cyrillic letters match only in their exact spelling.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

std::string Root_Prefix() { return data_root.empty() ? std::string(".") : data_root; }

// The cached listing of a host directory; re-read when the directory changed, or always when
// fresh is set (a name missed in a cached listing may have been created since, within the
// same time-stamp tick).
const Directory_Listing* Listing_Of(const std::string& host_dir, bool fresh = false) {
    // The time is taken before the names are read, so a change made during the reading leaves an
    // older time in the cache and the next call reads again.
    struct stat st;
    if (stat(host_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return nullptr;
    auto it = listings.find(host_dir);
    if (!fresh && it != listings.end() && it->second.mtime.tv_sec == st.st_mtim.tv_sec &&
        it->second.mtime.tv_nsec == st.st_mtim.tv_nsec)
        return &it->second;
    DIR* dir = opendir(host_dir.c_str());
    if (!dir)
        return nullptr;
    std::vector<std::string> names;
    while (struct dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        names.emplace_back(e->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    Directory_Listing listing;
    listing.mtime = st.st_mtim;
    // emplace keeps the first entry for a key: with "Box.tkm" and "box.tkm" on disk, "Box.tkm"
    // sorts first and is the one found.
    for (const std::string& n : names)
        listing.by_lower.emplace(Lower(n), n);
    // Map elements stay in place when the map grows, so the returned pointer holds until the cache
    // is cleared; a re-read replaces the contents behind it.
    auto& slot = listings[host_dir];
    slot = std::move(listing);
    return &slot;
}

// Splits an engine name into components; false when the name is refused.
bool Split_Name(const char* name, std::vector<std::string>& parts) {
    if (!name || !*name)
        return false;
    std::string s(name);
    for (char& c : s)
        if (c == '\\')
            c = '/';
    // Drive letters ("C:" anywhere) are never valid in a data name.
    if (s.find(':') != std::string::npos)
        return false;
    // "/data//a.avi" gives "", "data", "", "a.avi"; the empty parts are dropped, which is how a
    // leading separator comes to mean the root.
    size_t i = 0;
    while (i <= s.size()) {
        size_t j = s.find('/', i);
        if (j == std::string::npos)
            j = s.size();
        std::string part = s.substr(i, j - i);
        if (part == "." || part == "..")
            return false;
        if (!part.empty())
            parts.push_back(part);
        i = j + 1;
    }
    return !parts.empty();
}

} // namespace

void Set_Data_Root(const std::string& host_directory) {
    data_root = host_directory;
    // Stops at one character so that the root "/" survives.
    while (data_root.size() > 1 && data_root.back() == '/')
        data_root.pop_back();
    listings.clear();
}

const std::string& Data_Root() { return data_root; }

void Flush_Directory_Cache() { listings.clear(); }

bool Resolve_Data_Path(const char* name, std::string& out) {
    std::vector<std::string> parts;
    if (!Split_Name(name, parts))
        return false;
    std::string path = Root_Prefix();
    bool exists = true;
    for (const std::string& part : parts) {
        // After the first missing component nothing further is looked up: with only "data" on
        // disk, "Data\New\A.txt" becomes "data/New/A.txt" under the root.
        const Directory_Listing* listing = exists ? Listing_Of(path) : nullptr;
        std::string actual = part;
        if (listing) {
            std::string key = Lower(part);
            auto it = listing->by_lower.find(key);
            if (it == listing->by_lower.end()) {
                listing = Listing_Of(path, true);
                // The iterator must be fetched again, as the re-read replaced the map it pointed
                // into.
                it = listing ? listing->by_lower.find(key) : it;
            }
            if (listing && it != listing->by_lower.end())
                actual = it->second;
            else
                exists = false;
        } else {
            exists = false;
        }
        path += "/";
        path += actual;
    }
    // Success means the name was accepted, not that the file exists.
    out = path;
    return true;
}

std::vector<std::string> List_Files(const char* prefix, const char* extension) {
    std::vector<std::string> result;
    std::string text = prefix ? prefix : "";
    for (char& c : text)
        if (c == '\\')
            c = '/';
    size_t slash = text.rfind('/');
    std::string dir_name = slash == std::string::npos ? std::string() : text.substr(0, slash);
    std::string name_prefix = Lower(slash == std::string::npos ? text : text.substr(slash + 1));
    std::string host_dir;
    // Split_Name refuses a name without components, so the root is handled here, with the
    // drive-letter check repeated. "Maps\lev" instead gives directory "Maps" and name prefix
    // "lev".
    if (dir_name.empty() || dir_name.find_first_not_of('/') == std::string::npos) {
        if (text.find(':') != std::string::npos)
            return result;
        host_dir = Root_Prefix();
    } else if (!Resolve_Data_Path(dir_name.c_str(), host_dir)) {
        return result;
    }
    const Directory_Listing* listing = Listing_Of(host_dir);
    if (!listing)
        return result;
    std::string suffix = "." + Lower(extension ? extension : "");
    for (const auto& [lower, actual] : listing->by_lower) {
        // Keeps prefix and suffix from sharing characters, and the subtraction below from
        // wrapping.
        if (lower.size() < name_prefix.size() + suffix.size())
            continue;
        if (lower.compare(0, name_prefix.size(), name_prefix) != 0)
            continue;
        if (lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        struct stat st;
        std::string full = host_dir + "/" + actual;
        if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            result.push_back(actual);
    }
    // The map runs in lower-case order; the result is ordered by real spelling, so "Zed.x" comes
    // before "abc.x".
    std::sort(result.begin(), result.end());
    return result;
}

} // namespace sys
