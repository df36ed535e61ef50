#include "platform/file/FileDefaultsStore.h"

#include "common/AtomicFile.h"
#include "platform/xdg/XdgPaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace tavelo::platform {
namespace {

// Owns a file descriptor and closes it once.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    // Closes now, reporting the error close() gives (a delayed write error, for example).
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// Reads the whole file into `content`; 0, or the error that stopped it.
int readWholeFile(const std::filesystem::path& file, std::string& content) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    Descriptor descriptor(fd);
    char buffer[1 << 16];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return errno;
        }
        if (got == 0) {
            return 0;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

FileDefaultsStore::FileDefaultsStore(std::filesystem::path file, Log& log)
    : file_(std::move(file)), log_(log) {
    load();
}

std::filesystem::path FileDefaultsStore::userFile() {
    return configHome() / "tavelo" / "defaults.json";
}

std::optional<DefaultsValues> FileDefaultsStore::readFile() const {
    std::string content;
    if (readWholeFile(file_, content) != 0) {
        return std::nullopt;
    }
    return decodeJson(content);
}

void FileDefaultsStore::forgetListsTheFileHolds() const {
    for (auto it = values_.begin(); it != values_.end();) {
        if (std::holds_alternative<std::vector<std::string>>(it->second)) {
            listsOnDisk_.insert(it->first);
            it = values_.erase(it);
        } else {
            ++it;
        }
    }
}

void FileDefaultsStore::load() {
    std::string content;
    if (const int error = readWholeFile(file_, content); error != 0) {
        if (error != ENOENT && error != ENOTDIR) {
            log_.write("Cannot read " + file_.string() + ": " + std::strerror(error) +
                       "; starting with empty defaults");
        }
        return;
    }
    if (auto values = decodeJson(content)) {
        values_ = std::move(*values);
        for (const auto& [key, value] : values_) {
            if (std::holds_alternative<std::vector<std::string>>(value)) {
                loadedLists_.insert(key);
            }
        }
    } else {
        moveAside("it is not a JSON object");
    }
}

void FileDefaultsStore::moveAside(const std::string& reason) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // link() never replaces an existing file, so earlier copies set aside are kept.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string aside = file_.string() + ".unreadable-" + stamp;
        if (attempt > 0) {
            aside += "-" + std::to_string(attempt);
        }
        if (::link(file_.c_str(), aside.c_str()) == 0) {
            ::unlink(file_.c_str());
            log_.write("The defaults file " + file_.string() + " could not be read (" + reason +
                       "); it was moved to " + aside + " and the history starts empty");
            return;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    log_.write("The defaults file " + file_.string() + " could not be read (" + reason +
               ") nor moved aside: " + std::strerror(errno) +
               "; it is left in place and nothing will be saved over it");
    // Never replace a file we could not keep a copy of.
    keepUnreadableFile_ = true;
}

std::optional<std::vector<std::string>> FileDefaultsStore::stringList(std::string_view key) const {
    if (listsOnDisk_.contains(key)) {
        auto onDisk = readFile();
        const auto found = onDisk ? onDisk->find(key) : DefaultsValues::iterator();
        if (!onDisk || found == onDisk->end()) {
            return std::nullopt;
        }
        if (auto* list = std::get_if<std::vector<std::string>>(&found->second)) {
            return std::move(*list);
        }
        return std::nullopt;
    }
    const auto found = values_.find(key);
    if (found == values_.end()) {
        return std::nullopt;
    }
    auto* list = std::get_if<std::vector<std::string>>(&found->second);
    if (list == nullptr) {
        return std::nullopt;
    }
    // A list as loaded is the file's: hand it over and let the file hold it from now on.
    if (const auto loaded = loadedLists_.find(key); loaded != loadedLists_.end()) {
        loadedLists_.erase(loaded);
        std::optional<std::vector<std::string>> result = std::move(*list);
        listsOnDisk_.insert(found->first);
        values_.erase(found);
        return result;
    }
    return *list;
}

std::optional<std::string> FileDefaultsStore::string(std::string_view key) const {
    const auto found = values_.find(key);
    if (found == values_.end()) {
        return std::nullopt;
    }
    if (const auto* text = std::get_if<std::string>(&found->second)) {
        return *text;
    }
    return std::nullopt;
}

void FileDefaultsStore::setStringList(std::string_view key, const std::vector<std::string>& value) {
    // Written straight from the caller's list; a copy is kept only if the file could not take it.
    values_.erase(std::string(key));
    listsOnDisk_.erase(std::string(key));
    if (writeFile(key, &value)) {
        listsOnDisk_.insert(std::string(key));
    } else {
        values_.insert_or_assign(std::string(key), value);
    }
}

void FileDefaultsStore::setString(std::string_view key, std::string_view value) {
    values_.insert_or_assign(std::string(key), std::string(value));
    writeFile(key, nullptr);
}

bool FileDefaultsStore::writeFile(std::string_view changedKey,
                                  const std::vector<std::string>* changedList) {
    if (const auto loaded = loadedLists_.find(changedKey); loaded != loadedLists_.end()) {
        loadedLists_.erase(loaded);
    }
    if (keepUnreadableFile_) {
        return false;
    }
    // The file is written whole: bring back the lists it alone holds, but the one replaced.
    if (const auto changed = listsOnDisk_.find(changedKey); changed != listsOnDisk_.end()) {
        listsOnDisk_.erase(changed);
    }
    if (!listsOnDisk_.empty()) {
        if (auto onDisk = readFile()) {
            for (const auto& key : listsOnDisk_) {
                if (auto found = onDisk->find(key); found != onDisk->end()) {
                    values_.insert_or_assign(key, std::move(found->second));
                }
            }
        }
        listsOnDisk_.clear();
    }
    const auto failure = replaceFile(file_, 0600, 0700, [&](int fd) {
        std::string buffer;
        buffer.reserve(1 << 16);
        int error = 0;
        encodeJson(values_, changedKey, changedList, [&](std::string_view piece) {
            if (error != 0) {
                return;
            }
            if (buffer.size() + piece.size() > buffer.capacity()) {
                error = writeAll(fd, buffer);
                buffer.clear();
                if (piece.size() >= buffer.capacity()) {
                    error = error != 0 ? error : writeAll(fd, piece);
                    return;
                }
            }
            buffer.append(piece);
        });
        return error != 0 ? error : writeAll(fd, buffer);
    });
    if (failure) {
        reportFailure(failure->action, failure->code);
        return false;  // everything stays in memory, to be written by the next change
    }
    loadedLists_.clear();
    forgetListsTheFileHolds();
    return true;
}

void FileDefaultsStore::reportFailure(const std::string& action, int error) {
    const std::string kind = action + ": " + std::strerror(error);
    if (reportedFailures_.insert(kind).second) {
        log_.write(
            "Cannot " + kind +
            "; the history is kept in memory (further failures of this kind are not logged)");
    }
}

}  // namespace tavelo::platform
