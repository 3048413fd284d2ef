// CMarketSummaryFile: reads the market summary server's answer message and
// turns a compressed file into checked lines, without holding the file whole
// in decompressed form.
//
// The message is an 8-byte little-endian header (2 unused bytes, the type:
// 18 text or 21 file, the compression: 2 = zlib, the payload length) and the
// payload. The file inflates in 1 MiB steps; each step's complete lines go to
// the sink (data lines, or error lines for lines whose field count differs from
// the first line's), then the sink's OnStepDone runs so that the caller can
// flush. Text after the last line feed of the file is not a line.
//
// The file reader never feeds the payload twice and never waits for room: a
// damaged stream, a stream that ends before its end mark, or a single line
// longer than the work buffer each end the file with one error line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tw {

class CMarketSummaryFile {
public:
    static constexpr size_t kHeaderSize = 8;
    static constexpr uint8_t kTextMessage = 18;
    static constexpr uint8_t kFileMessage = 21;
    static constexpr uint8_t kZlib = 2;
    static constexpr size_t kWorkBufferSize = 1048576;

    struct sHeader {
        uint8_t type = 0;
        uint8_t compression = 0;
        uint32_t length = 0;
    };

    class ISink {
    public:
        virtual ~ISink() = default;
        virtual void OnDataLine(std::string_view line) = 0;
        virtual void OnErrorLine(int code, std::string_view text) = 0;
        // A zlib failure; the sink writes its own text for the code.
        virtual void OnDecompressError(int code) = 0;
        virtual void OnStepDone() = 0;
    };

    // Reads the header from at least kHeaderSize bytes.
    static sHeader ReadHeader(const unsigned char* bytes);

    explicit CMarketSummaryFile(ISink& sink) : m_sink(sink) {}

    // Inflates the whole payload; true when the file ended normally.
    bool Inflate(const unsigned char* payload, size_t length);
    // Cuts the complete lines of text and hands them on; returns the number of
    // characters after the last line feed.
    size_t ParseLines(std::string_view text);
    // Lines taken so far (each counts as a message received).
    uint64_t LineCount() const { return m_lines; }

private:
    ISink& m_sink;
    int m_expectedFields = 0;
    bool m_firstLine = true;
    uint64_t m_lines = 0;
};

} // namespace tw
