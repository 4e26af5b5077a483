/*
 * Keeps the game folder, the player's files and pending downloads in memory behind game-style
 * paths. A path is first normalised and resolved to a real name whose prefix picks the store:
 * "storage/" for player files, "game/" for assets, "downloads/" for copied pictures. Lookups,
 * writes and removals then branch on that prefix, so they expect resolved names. Player file
 * changes reach memory first and are then passed to the callbacks given at construction.
 */
#include "backends/web/web_files.h"

#include <algorithm>
#include <cctype>

namespace vm {

namespace {
constexpr const char* kStorage = "storage/";
constexpr const char* kDownloads = "downloads/";

std::string lower(std::string s) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes above 0x7F can be as plain char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}
bool startsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }
}  // namespace

// Empty names vanish, so leading and doubled separators collapse: "\graphic\\event\title.dsj."
// gives "graphic/event/title.dsj". A name made only of dots disappears too.
std::string webGamePath(const std::string& gamePath) {
    std::string out;
    std::string name;
    auto flush = [&] {
        while (!name.empty() && name.back() == '.') name.pop_back();
        out += name;
        name.clear();
    };
    for (char c : gamePath) {
        if (c == '\\' || c == '/') {
            flush();
            if (!out.empty() && out.back() != '/') out += '/';
        } else {
            name += c;
        }
    }
    flush();
    return out;
}

void WebFileSystem::addAsset(const std::string& path, Bytes data) {
    const std::string p = webGamePath(path);
    // emplace keeps the first spelling when two assets differ only in case; both stay reachable by
    // their exact path.
    lowerAssets_.emplace(lower(p), p);
    assets_[p] = std::move(data);
}

void WebFileSystem::addPlayerFile(const std::string& name, Bytes data) { player_[webGamePath(name)] = std::move(data); }

bool WebFileSystem::isPlayerFile(const std::string& real) const { return startsWith(real, kStorage); }

// Player files are matched first, ignoring case, and take the spelling in kPlayerFiles, so they
// hide an asset of the same name. Assets prefer an exact match, then a case-blind one:
// "graphic\a.DSJ" finds "Graphic/A.dsj". An unknown path still gets "game/", and the later lookup
// fails.
std::string WebFileSystem::resolve(const std::string& gamePath) {
    const std::string p = webGamePath(gamePath);
    for (const char* f : kPlayerFiles)
        if (lower(p) == lower(webGamePath(f))) return kStorage + webGamePath(f);
    if (assets_.count(p)) return "game/" + p;
    auto it = lowerAssets_.find(lower(p));
    return "game/" + (it != lowerAssets_.end() ? it->second : p);
}

// The pointer refers into the map, so it lasts until that entry is erased. Names under
// "downloads/" are not found here.
const Bytes* WebFileSystem::find(const std::string& real) const {
    if (isPlayerFile(real)) {
        auto it = player_.find(real.substr(std::char_traits<char>::length(kStorage)));
        return it == player_.end() ? nullptr : &it->second;
    }
    if (startsWith(real, "game/")) {
        auto it = assets_.find(real.substr(5));
        return it == assets_.end() ? nullptr : &it->second;
    }
    return nullptr;
}

std::optional<Bytes> WebFileSystem::read(const std::string& gamePath, FileError* err) {
    if (const Bytes* b = find(resolve(gamePath))) return *b;
    if (err) *err = FileError::NotFound;
    return std::nullopt;
}

FileError WebFileSystem::writeAtomic(const std::string& gamePath, const Bytes& data) {
    const std::string real = resolve(gamePath);
    // Only the player's own files are written; the game folder is the site's.
    if (!isPlayerFile(real)) return FileError::AccessDenied;
    const std::string name = real.substr(std::char_traits<char>::length(kStorage));
    player_[name] = data;
    // Storage the browser refuses (a private window, the quota) keeps the
    // file for this visit; the page says so once.
    persist_(name, data);
    return FileError::None;
}

FileError WebFileSystem::remove(const std::string& gamePath) { return removeReal(resolve(gamePath)); }

bool WebFileSystem::exists(const std::string& gamePath) { return find(resolve(gamePath)) != nullptr; }

// The download folder as the bonus copy's place: a picture of the same
// name handed over before is replaced.
class WebDownloads : public BonusFolder {
public:
    explicit WebDownloads(WebFileSystem& files) : files_(files) {}
    const std::string& prefix() const override { return prefix_; }
    FileError put(const std::string& srcReal, const std::string& name) override {
        const Bytes* src = files_.find(srcReal);
        if (!src) return FileError::NotFound;
        // src stays valid across this removal, since it points into the player files or assets,
        // not into downloads_.
        files_.removeReal(prefix_ + name);
        files_.downloads_.emplace_back(name, *src);
        return FileError::None;
    }

private:
    // A reference, so the file system must outlive the folder.
    WebFileSystem& files_;
    const std::string prefix_ = kDownloads;
};

std::unique_ptr<BonusFolder> WebFileSystem::openBonusFolder(const std::string&) {
    return std::make_unique<WebDownloads>(*this);
}

FileError WebFileSystem::removeReal(const std::string& real) {
    if (isPlayerFile(real)) {
        const std::string name = real.substr(std::char_traits<char>::length(kStorage));
        // The page is told to erase only what memory held.
        if (!player_.erase(name)) return FileError::NotFound;
        erase_(name);
        return FileError::None;
    }
    if (startsWith(real, kDownloads)) {
        const std::string name = real.substr(std::char_traits<char>::length(kDownloads));
        auto it = std::remove_if(downloads_.begin(), downloads_.end(), [&](const auto& d) { return d.first == name; });
        // Tested before the erase below, which invalidates the iterator.
        const bool had = it != downloads_.end();
        downloads_.erase(it, downloads_.end());
        return had ? FileError::None : FileError::NotFound;
    }
    return FileError::NotFound;
}

std::vector<std::pair<std::string, Bytes>> WebFileSystem::takeDownloads() {
    std::vector<std::pair<std::string, Bytes>> out;
    // The swap empties the queue, so each copy is handed out once.
    out.swap(downloads_);
    return out;
}

}  // namespace vm
