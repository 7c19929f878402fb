/*
 * Saves a rank index to a file and fills an index from it again. The file is a 64-byte head
 * followed by the players back to back in rank order. Writing streams the players into a temporary
 * file, fills in the head once the totals are known, and renames the result into place. Reading
 * has two steps: readSnapshotHead looks only at the head and file size, while fillFromSnapshot
 * maps everything and compares the checksum before it adds a player. appendPlayerBytes and
 * readPlayerBytes must agree on the layout field by field.
 */
#include "BoardSnapshot.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace velmora::server {
namespace {

// The head: a magic text, then players, highest order number, batch, nonce, body bytes (u64 each),
// the byte-order mark and the checksum (u32 each: CRC-32 of the head's fields before it and the body).
constexpr char kMagic[16] = {'v', 'e', 'l', 'm', 'o', 'r', 'a', ' ', 'b', 'o', 'a', 'r', 'd', ' ', '1', '\n'};
constexpr std::size_t kHeadBytes = 64;
// Written in the machine's own order; a machine of the opposite order reads 0x04030201 and refuses
// the file.
constexpr std::uint32_t kByteOrder = 0x01020304;

struct Head {
    char magic[16];
    std::uint64_t players;
    std::uint64_t maxSeq;
    std::uint64_t batch;
    std::uint64_t nonce;
    std::uint64_t bodyBytes;
    std::uint32_t byteOrder;
    std::uint32_t checksum;
};
// 16 + 5 * 8 + 2 * 4 = 64. The struct goes to disk as raw bytes, so padding would change the
// format.
static_assert(sizeof(Head) == kHeadBytes);

constexpr std::size_t kFieldsAt = sizeof Head::magic;
// Bytes 16 to 59, 44 in all. The magic is left out of the checksum because it is compared by
// itself.
constexpr std::size_t kFieldsBytes = offsetof(Head, checksum) - kFieldsAt;

std::uint32_t crc(std::uint32_t sum, const char* data, std::size_t bytes) {
    return static_cast<std::uint32_t>(crc32_z(sum, reinterpret_cast<const Bytef*>(data), bytes));
}

// write may take only part of the data, so this loops over the rest. An interrupted call is
// repeated; a return of 0 counts as failure, so the loop cannot spin.
void writeAll(int fd, const char* data, std::size_t bytes, const std::string& path) {
    while (bytes > 0) {
        ssize_t n = ::write(fd, data, bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw StoreError("cannot write " + path + ": " + std::strerror(errno));
        data += n;
        bytes -= static_cast<std::size_t>(n);
    }
}

// A read-only mapping of a whole file, unmapped and closed when it goes.
struct Mapped {
    // The initial values mean "not acquired", so an early return releases only what was obtained.
    int fd = -1;
    const char* data = nullptr;
    std::size_t bytes = 0;
    ~Mapped() {
        if (data) ::munmap(const_cast<char*>(data), bytes);
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

// A player takes 2 + id length + 24 bytes, so a 36-character id makes 62. The length field holds
// at most 65,535.
void appendPlayerBytes(std::string& out, std::string_view deviceId, const PlayerRecord& record) {
    const auto length = static_cast<std::uint16_t>(deviceId.size());
    const std::int64_t fields[3] = {record.best, static_cast<std::int64_t>(record.bestSeq), record.level};
    out.append(reinterpret_cast<const char*>(&length), sizeof length);
    out.append(deviceId.data(), length);
    out.append(reinterpret_cast<const char*>(fields), sizeof fields);
}

// On false, `at` and both results are left as they were. deviceId is a view into the input, good
// only as long as those bytes stay. `at` must not be past `end`, since the distance is cast to
// unsigned.
bool readPlayerBytes(const char*& at, const char* end, std::string_view& deviceId, PlayerRecord& record) {
    std::uint16_t length;
    std::int64_t fields[3];
    if (static_cast<std::size_t>(end - at) < sizeof length) return false;
    // Players follow each other without alignment, so the numbers are copied out rather than read
    // in place.
    std::memcpy(&length, at, sizeof length);
    if (length == 0 || static_cast<std::size_t>(end - at) < sizeof length + length + sizeof fields) return false;
    deviceId = std::string_view(at + sizeof length, length);
    std::memcpy(fields, at + sizeof length + length, sizeof fields);
    // The last value is not part of the stored bytes, so a player read back starts with 0 there.
    record = PlayerRecord{fields[0], static_cast<std::uint64_t>(fields[1]), fields[2], 0};
    at += sizeof length + length + sizeof fields;
    return true;
}

void writeBoardSnapshot(const std::string& path, const RankIndex& index, BoardMark mark) {
    // Beside the target, so the rename stays on one filesystem and replaces the old snapshot in
    // one step.
    const std::string temp = path + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw StoreError("cannot write " + temp + ": " + std::strerror(errno));
    try {
        Head head{};
        std::memcpy(head.magic, kMagic, sizeof kMagic);
        writeAll(fd, reinterpret_cast<const char*>(&head), sizeof head, temp);  // the real head comes last
        std::uint32_t sum = crc(0, nullptr, 0);
        // The body is summed as it is written, before the head's fields are known, so the two sums
        // run separately and are joined at the end.
        std::uint32_t bodySum = sum;
        std::string buffer;
        constexpr std::size_t kFlush = 1 << 20;
        // The extra 256 bytes leave room for the player that carries the buffer past 1 MiB.
        buffer.reserve(kFlush + 256);
        index.forEachInOrder([&](std::string_view device, const PlayerRecord& record) {
            appendPlayerBytes(buffer, device, record);
            head.maxSeq = std::max(head.maxSeq, record.bestSeq);
            ++head.players;
            if (buffer.size() < kFlush) return;
            bodySum = crc(bodySum, buffer.data(), buffer.size());
            writeAll(fd, buffer.data(), buffer.size(), temp);
            head.bodyBytes += buffer.size();
            buffer.clear();
        });
        // What is left since the last flush; with nothing left, the sum and the file stay
        // unchanged.
        bodySum = crc(bodySum, buffer.data(), buffer.size());
        writeAll(fd, buffer.data(), buffer.size(), temp);
        head.bodyBytes += buffer.size();
        head.batch = mark.batch;
        head.nonce = mark.nonce;
        head.byteOrder = kByteOrder;
        // Only after every field is set, since the sum covers them all.
        sum = crc(sum, reinterpret_cast<const char*>(&head) + kFieldsAt, kFieldsBytes);
        // Gives the CRC of the fields followed by the body, the same value fillFromSnapshot
        // computes in one pass.
        head.checksum = static_cast<std::uint32_t>(crc32_combine(sum, bodySum, static_cast<z_off_t>(head.bodyBytes)));
        // Overwrites the blank head, then syncs before the rename, so the final name never refers
        // to data not yet flushed.
        if (::pwrite(fd, &head, sizeof head, 0) != static_cast<ssize_t>(sizeof head) || ::fdatasync(fd) != 0)
            throw StoreError("cannot write " + temp + ": " + std::strerror(errno));
    } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    ::close(fd);
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        // Taken before unlink, which may change errno.
        std::string message = std::strerror(errno);
        ::unlink(temp.c_str());
        throw StoreError("cannot rename " + temp + ": " + message);
    }
    // Syncing the folder makes the rename itself last through a crash. If it cannot be opened, the
    // snapshot is already in place and no error is raised.
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

std::optional<SnapshotHead> readSnapshotHead(const std::string& path, std::string& why) {
    why.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) why = "cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    Head head;
    struct stat st {};
    const bool read = ::pread(fd, &head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) && ::fstat(fd, &st) == 0;
    ::close(fd);
    // `!read` comes first because head and st are only filled when both calls succeeded.
    if (!read || std::memcmp(head.magic, kMagic, sizeof kMagic) != 0 || head.byteOrder != kByteOrder) {
        why = path + " is not a board snapshot of this format";
        return std::nullopt;
    }
    // Two players of 62 bytes give a body of 124, so the file must be exactly 188 bytes.
    if (static_cast<std::uint64_t>(st.st_size) != kHeadBytes + head.bodyBytes) {
        why = path + " is cut short or too long";
        return std::nullopt;
    }
    return SnapshotHead{BoardMark{head.batch, head.nonce}, head.players, head.maxSeq};
}

// The magic and the byte-order mark are compared in readSnapshotHead, not here, so that check
// belongs before this call.
bool fillFromSnapshot(const std::string& path, RankIndex& index, std::string& why) {
    Mapped file;
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // At least a whole head is needed, as it is copied from the mapping before the sizes are
    // compared.
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || static_cast<std::size_t>(st.st_size) < kHeadBytes) {
        why = "cannot read " + path;
        return false;
    }
    file.bytes = static_cast<std::size_t>(st.st_size);
    void* at = ::mmap(nullptr, file.bytes, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.fd, 0);
    if (at == MAP_FAILED) {
        why = "cannot map " + path + ": " + std::strerror(errno);
        return false;
    }
    // Set only after the check above: MAP_FAILED is not null, and the destructor would try to
    // unmap it.
    file.data = static_cast<const char*>(at);
    Head head;
    std::memcpy(&head, file.data, sizeof head);
    const char* body = file.data + kHeadBytes;
    const char* end = file.data + file.bytes;
    std::uint32_t sum = crc(crc(0, nullptr, 0), file.data + kFieldsAt, kFieldsBytes);
    if (file.bytes != kHeadBytes + head.bodyBytes ||
        crc(sum, body, static_cast<std::size_t>(end - body)) != head.checksum) {
        why = path + " does not match its checksum";
        return false;
    }
    std::string_view device;
    PlayerRecord record;
    std::uint64_t players = 0;
    // The last player must end exactly at `end`; leftover bytes too few for a player fail as
    // damaged.
    while (body < end) {
        if (!readPlayerBytes(body, end, device, record)) {
            why = path + " holds a damaged player";
            return false;
        }
        index.add(device, record);
        ++players;
    }
    if (players != head.players) {
        why = path + " holds another number of players than its head says";
        return false;
    }
    return true;
}

}  // namespace velmora::server
