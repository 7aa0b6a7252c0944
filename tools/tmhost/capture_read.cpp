// Reading decode's input. The first bytes tell a capture (pcap or pcapng magic) from hex text; captures
// are read with libpcap in every build (on Windows its file reading, compiled from Debian's source).
#include "capture_input.h"

#include "lang.h"

#include "testhost/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <pcap/pcap.h>
#ifdef _WIN32
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#endif

namespace tmhost {

namespace {

constexpr size_t kLongestLine = size_t(1) << 20;

bool stopped(const CaptureOptions& options) {
    return options.stop && options.stop();
}

// Sets format on a match and leaves it alone otherwise. Fewer than four bytes cannot be told as a
// capture and are read as text.
bool captureMagic(const unsigned char* b, size_t n, std::string* format) {
    if (n < 4) return false;
    uint32_t le = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    // The pcapng block type reads the same in both byte orders, so one comparison is enough.
    if (le == 0x0A0D0D0A) {
        *format = "pcapng";
        return true;
    }
    // The microsecond and nanosecond pcap magics, each in both byte orders.
    for (uint32_t magic : {0xA1B2C3D4u, 0xD4C3B2A1u, 0xA1B23C4Du, 0x4D3CB2A1u})
        if (le == magic) {
            *format = "pcap";
            return true;
        }
    return false;
}

// One byte of input; EOF at the end, on an error, or once a stop is asked for (an interrupted read
// returns so that Ctrl-C is seen at once).
int nextByte(std::FILE* in, const CaptureOptions& options) {
    for (;;) {
        int c = std::getc(in);
        if (c != EOF) return c;
        // The error flag stays set until cleared, so it is cleared before the read is tried again.
        // At a plain end of input ferror is false and EOF goes back to the caller.
        if (std::ferror(in) && errno == EINTR && !stopped(options)) {
            std::clearerr(in);
            continue;
        }
        return EOF;
    }
}

void readText(std::FILE* in, const std::string& prefix, const CaptureOptions& options,
              const std::function<void(const CaptureItem&)>& each, CaptureSummary* summary) {
    summary->format = "hex text";
    size_t used = 0, number = 0;
    int64_t lastMs = 0; // the last stamp's time: a time of day counts on its day
    bool more = true;
    while (more && !stopped(options)) {
        std::string line;
        bool tooLong = false;
        for (;;) {
            int c = used < prefix.size() ? (unsigned char)prefix[used++] : nextByte(in, options);
            if (c == EOF) {
                more = false;
                break;
            }
            if (c == '\n') break;
            if (line.size() < kLongestLine)
                line += char(c);
            else
                tooLong = true;
        }
        if (!more && line.empty()) break;
        ++number;
        if (stopped(options)) break;
        CaptureItem item;
        item.where = number;
        if (tooLong) {
            item.kind = CaptureItem::Bad;
            item.problem = tr("not a hex packet: a line of more than 1 MiB");
        } else if (std::string reason; !parseHexLine(line, &item.stamp, &item.datagram.payload, &reason)) {
            if (reason.empty()) continue; // blank or a comment
            item.kind = CaptureItem::Bad;
            item.problem = trf("not a hex packet: %s", reason.c_str());
        }
        if (item.kind == CaptureItem::Bad) {
            ++summary->bad;
        } else {
            ++summary->packets;
            const int64_t ms = item.stamp.empty() ? -1 : stampTimeMs(item.stamp, lastMs);
            if (ms >= 0 && ms / 1000 <= 0xFFFFFFFFll) { // as for a capture's stamps below
                lastMs = ms;
                item.unixUs = ms * 1000;
            }
        }
        each(item);
    }
}

#ifndef _WIN32

// libpcap reads from a FILE*; this one hands back the bytes already looked at first, keeps the
// section header's bytes for its comment, and ends the input when a stop is asked for.
struct Replay {
    std::FILE* in;
    std::string head;
    size_t used = 0;
    // Filled by replayRead up to 65536 bytes and read by sectionComment once libpcap has opened
    // the stream.
    std::string seen; // the first bytes, for the section header
    const CaptureOptions* options;
};

// Fills the buffer as far as it can, first from head and then from the file. Returning 0 tells
// stdio that the input has ended, which is also how a stop reaches libpcap.
ssize_t replayRead(void* cookie, char* buffer, size_t size) {
    Replay* r = static_cast<Replay*>(cookie);
    size_t n = 0;
    while (n < size && r->used < r->head.size())
        buffer[n++] = r->head[r->used++];
    while (n < size) {
        size_t got = std::fread(buffer + n, 1, size - n, r->in);
        n += got;
        // A short read may just be a slow pipe, so the loop tries again; a read that brought
        // nothing decides whether to end.
        if (got) continue;
        if (std::ferror(r->in) && errno == EINTR && !stopped(*r->options)) {
            std::clearerr(r->in);
            continue;
        }
        break;
    }
    // Tops seen up to its limit: with 65000 bytes held and 4096 just read, 536 more are kept.
    if (r->seen.size() < 65536)
        r->seen.append(buffer, n < 65536 - r->seen.size() ? n : 65536 - r->seen.size());
    return ssize_t(n);
}

// The capture on a stream libpcap can read from its first byte, and the section header's bytes.
pcap_t* openPcap(std::FILE* in, const std::string& head, const CaptureOptions& options, Replay* replay,
                 char* message) {
    *replay = Replay{in, head, 0, {}, &options};
    cookie_io_functions_t io{replayRead, nullptr, nullptr, nullptr};
    std::FILE* stream = fopencookie(replay, "rb", io);
    if (!stream) {
        std::snprintf(message, PCAP_ERRBUF_SIZE, "%s", tr("cannot read the capture"));
        return nullptr;
    }
    pcap_t* pcap = pcap_fopen_offline_with_tstamp_precision(stream, PCAP_TSTAMP_PRECISION_MICRO, message);
    if (!pcap) std::fclose(stream);
    return pcap; // pcap_close closes the stream
}

#else

// libpcap takes a file handle here (its FILE* would be another C runtime's in a DLL build), and reads it
// from where the handle stands: a file is read again from its start; a pipe, whose first bytes are gone,
// is copied to a temporary file first (deleted when closed), so standard input is read to its end before
// the first packet is decoded.
struct Replay {
    std::string seen; // the first bytes, for the section header
};

std::FILE* temporaryCopy(std::FILE* in, const std::string& head, const CaptureOptions& options) {
    wchar_t folder[MAX_PATH + 1], name[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH || !GetTempFileNameW(folder, L"rqb", 0, name)) return nullptr;
    std::FILE* copy = _wfopen(name, L"w+bTD");
    if (!copy) {
        DeleteFileW(name);
        return nullptr;
    }
    bool ok = std::fwrite(head.data(), 1, head.size(), copy) == head.size();
    char buffer[65536];
    while (ok && !stopped(options)) {
        size_t got = std::fread(buffer, 1, sizeof buffer, in);
        if (!got) break;
        ok = std::fwrite(buffer, 1, got, copy) == got;
    }
    if (!ok || std::ferror(in) || std::fflush(copy) != 0) {
        std::fclose(copy);
        return nullptr;
    }
    return copy;
}

pcap_t* openPcap(std::FILE* in, const std::string& head, const CaptureOptions& options, Replay* replay,
                 char* message) {
    std::FILE* from = in;
    std::FILE* copy = nullptr;
    if (GetFileType(HANDLE(_get_osfhandle(_fileno(in)))) != FILE_TYPE_DISK ||
        std::fseek(in, 0, SEEK_SET) != 0) {
        copy = temporaryCopy(in, head, options);
        if (!copy) {
            std::snprintf(message, PCAP_ERRBUF_SIZE, "%s",
                          tr("cannot keep a copy of the capture in the temporary folder"));
            return nullptr;
        }
        from = copy;
    }
    char buffer[65536];
    std::rewind(from);
    size_t got = std::fread(buffer, 1, sizeof buffer, from);
    replay->seen.assign(buffer, got);
    std::rewind(from); // also sets the handle's own position to the start
    HANDLE handle = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), HANDLE(_get_osfhandle(_fileno(from))), GetCurrentProcess(),
                         &handle, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        if (copy) std::fclose(copy);
        std::snprintf(message, PCAP_ERRBUF_SIZE, "%s", tr("cannot read the capture"));
        return nullptr;
    }
    // The duplicate shares the file's position and is libpcap's to close; the temporary file goes once
    // both are closed.
    pcap_t* pcap =
        pcap_hopen_offline_with_tstamp_precision(intptr_t(handle), PCAP_TSTAMP_PRECISION_MICRO, message);
    if (!pcap) CloseHandle(handle);
    if (copy) std::fclose(copy);
    return pcap;
}

#endif

// The opt_comment of the first section header block (pcapng, little- or big-endian).
std::string sectionComment(const std::string& b) {
    // The smallest section header is 28 bytes: 24 of fixed fields and the block length repeated at
    // the end.
    if (b.size() < 28) return "";
    const unsigned char* p = reinterpret_cast<const unsigned char*>(b.data());
    // The byte-order magic is 0x1A2B3C4D, which a little-endian writer stores starting with 4D 3C.
    bool little = p[8] == 0x4D && p[9] == 0x3C;
    auto u16 = [&](size_t at) {
        return little ? uint32_t(p[at] | p[at + 1] << 8) : uint32_t(p[at] << 8 | p[at + 1]);
    };
    auto u32 = [&](size_t at) {
        return little
                   ? uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 |
                         uint32_t(p[at + 3]) << 24
                   : uint32_t(p[at]) << 24 | uint32_t(p[at + 1]) << 16 | uint32_t(p[at + 2]) << 8 | p[at + 3];
    };
    size_t end = u32(4);
    // A block that reaches past the kept bytes gives no comment rather than part of one.
    if (end > b.size() || end < 28) return "";
    // Leaves out the repeated block length, so that it is not read as an option.
    end -= 4;
    for (size_t at = 24; at + 4 <= end;) {
        uint32_t code = u16(at), length = u16(at + 2);
        // Code 0 ends the options. The length test keeps an option inside the block before substr
        // takes it.
        if (code == 0 || at + 4 + length > end) break;
        if (code == 1) return b.substr(at + 4, length);
        // Values are padded to 4 bytes: a length of 5 takes 8, so at moves on by 12 with the
        // option's own header.
        at += 4 + ((length + 3) & ~3u);
    }
    return "";
}

bool readPcap(std::FILE* in, const std::string& head, const CaptureOptions& options,
              const std::function<void(const CaptureItem&)>& each, CaptureSummary* summary,
              std::string* error) {
    Replay replay;
    char message[PCAP_ERRBUF_SIZE] = {};
    pcap_t* pcap = openPcap(in, head, options, &replay, message);
    if (!pcap) {
        *error = trf("not a readable capture: %s", message);
        return false;
    }
    if (summary->format == "pcapng") summary->comment = sectionComment(replay.seen);
    int link = pcap_datalink(pcap);
    if (!knownLink(link)) {
        *error = trf(
            "link type %d (%s) is not read: IP over Ethernet, loopback, raw IP or Linux cooked captures are",
            link, pcap_datalink_val_to_name(link) ? pcap_datalink_val_to_name(link) : "?");
        pcap_close(pcap);
        return false;
    }
    size_t number = 0;
    while (!stopped(options)) {
        pcap_pkthdr* header = nullptr;
        const u_char* data = nullptr;
        int rc = pcap_next_ex(pcap, &header, &data);
        if (rc == -2) break;
        if (rc != 1) {
            if (stopped(options)) break;
            CaptureItem item;
            item.kind = CaptureItem::Bad;
            item.where = number + 1;
            item.problem = trf("the capture ends inside a packet: %s", pcap_geterr(pcap));
            ++summary->bad;
            each(item);
            break;
        }
        ++number;
        CaptureItem item;
        item.where = number;
        // A time stamp past the 32-bit seconds the host's clock has is left out rather than wrapped. Where
        // the C library's seconds are 32 bits (Windows), they are a pcap file's unsigned seconds.
        int64_t seconds =
            sizeof(header->ts.tv_sec) < 8 ? int64_t(uint32_t(header->ts.tv_sec)) : int64_t(header->ts.tv_sec);
        if (seconds >= 0 && seconds <= 0xFFFFFFFFll && header->ts.tv_usec >= 0 &&
            header->ts.tv_usec < 1000000)
            item.unixUs = seconds * 1000000 + header->ts.tv_usec;
        switch (udpFromFrame(link, data, header->caplen, &item.datagram)) {
        case LinkResult::NotUdp:
            ++summary->skipped;
            continue;
        case LinkResult::Malformed:
            item.kind = CaptureItem::Bad;
            item.problem = tr("not a well-formed IP/UDP packet");
            break;
        case LinkResult::CutShort:
            item.kind = CaptureItem::Bad;
            item.problem = trf("cut short by the capture (%u of %u bytes)", unsigned(header->caplen),
                               unsigned(header->len));
            break;
        case LinkResult::Udp:
            if (!options.ports.empty() && !options.ports.count(item.datagram.dstPort)) {
                ++summary->skipped;
                continue;
            }
            break;
        }
        if (item.kind == CaptureItem::Bad)
            ++summary->bad;
        else
            ++summary->packets;
        each(item);
    }
    pcap_close(pcap);
    return true;
}

} // namespace

bool readCapture(const std::string& path, const CaptureOptions& options,
                 const std::function<void(const CaptureItem&)>& each, CaptureSummary* summary,
                 std::string* error) {
#ifdef _WIN32
    // Standard input is a text stream there, which would turn a pcapng's magic 0A 0D 0D 0A into 0A 0D 0A.
    if (path == "-") _setmode(_fileno(stdin), _O_BINARY);
#endif
    std::FILE* in = path == "-" ? stdin : th::openFile(path, "rb");
    if (!in) {
        *error = path + ": " + tr("cannot read the file");
        return false;
    }
    bool ok = readCaptureStream(in, path == "-" ? "stdin" : path, options, each, summary, error);
    if (in != stdin) std::fclose(in);
    return ok;
}

bool readCaptureStream(std::FILE* in, const std::string& name, const CaptureOptions& options,
                       const std::function<void(const CaptureItem&)>& each, CaptureSummary* summary,
                       std::string* error) {
    unsigned char head[4];
    size_t got = 0;
    int c;
    while (got < 4 && (c = nextByte(in, options)) != EOF) {
        head[got++] = (unsigned char)c;
        if (c == '\n' && got > 1) break; // a short text line is not held back (pcapng starts 0A 0D)
    }
    std::string prefix(reinterpret_cast<char*>(head), got);
    if (captureMagic(head, got, &summary->format)) {
        (void)name;
        return readPcap(in, prefix, options, each, summary, error);
    }
    readText(in, prefix, options, each, summary);
    return true;
}

} // namespace tmhost
