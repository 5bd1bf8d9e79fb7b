#include "common/FirstResource.h"

#include <array>
#include <charconv>
#include <limits>
#include <optional>

#include "common/FirstUtil.h"
#include "common/Log.h"
#include "common/detail/TextScan.h"

namespace moon {

namespace {

constexpr std::size_t MAX_LIST_FIELDS = 4;
// Lines of real lists run to 40-60 bytes; guessing a little high saves the index a
// regrowth or two while a list is read.
constexpr std::size_t BYTES_PER_LINE_GUESS = 40;

void InitFileList(FileDicPtr& dic, std::string text, std::string_view name) {
    FirstResource::_ReadFileList(dic, std::move(text));
    FirstUtil::WriteLog("{0} count: {1}", name, dic->size());
}

}  // namespace

void FirstResource::Reset() {
#define MOON_FIRST_RESOURCE_RESTORE(type, name, initial) name = initial;
    MOON_FIRST_RESOURCE_FIELDS(MOON_FIRST_RESOURCE_RESTORE)
#undef MOON_FIRST_RESOURCE_RESTORE
}

void FirstResource::_ReadFileList(FileDicPtr& dic, std::string text) {
    auto list = std::make_shared<FileDic>();
    // The map keeps 32-bit offsets into its text; no real list comes near 4 GiB.
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
        Log::Error(FormatText("file list of {0} bytes is too large to read; taken as empty", text.size()));
        dic = std::move(list);
        return;
    }
    std::size_t textSize = text.size();
    std::size_t linesGuess = textSize / BYTES_PER_LINE_GUESS;
    list->Reserve(linesGuess, 0);
    // The first list read sizes the size map; later ones mostly repeat its keys, and
    // growing it for them would copy what it holds.
    bool firstSizes = _fileSizeDic.empty();
    if (firstSizes) _fileSizeDic.Reserve(linesGuess, textSize);
    // Keys and checksums stay inside the map's text (SetAdopted). Each line goes into
    // the maps LOOKAHEAD lines after it is read, once the index slots its key needs have
    // been asked into the cache: in maps of this size nearly every insert would
    // otherwise wait on memory.
    std::string_view own = list->Adopt(std::move(text));
    struct Line {
        std::string_view key;
        std::string_view crc;
        int size = 0;
        bool hasSize = false;
        FileDic::Hash hash = 0;
    };
    constexpr std::size_t LOOKAHEAD = 16;
    std::array<Line, LOOKAHEAD> pending;
    std::size_t read = 0;
    std::size_t stored = 0;
    // Lists of one content version come in one order, so the size map usually holds the
    // next key right after the last one.
    SizeDic::Cursor sizeCursor;
    // Inlined at both its calls, the last lines' too: as a call of its own it spills
    // what the line loop keeps in registers, once a line.
    auto store = [&] [[gnu::always_inline]] (const Line& line) {
        list->SetAdopted(line.key, line.crc, line.hash);
        if (line.hasSize) _fileSizeDic.Set(line.key, line.size, line.hash, sizeCursor);
    };
    std::string_view fieldBuffer[MAX_LIST_FIELDS];
    detail::ForEachLineFields<'\t'>(own, fieldBuffer, [&](std::span<const std::string_view> fields, std::size_t count) {
        if (count < 2 || count > MAX_LIST_FIELDS || fields[0].empty()) return;
        if (read - stored == LOOKAHEAD) store(pending[stored++ % LOOKAHEAD]);
        // Filled where it waits, field by field: copying a whole record right after
        // writing its parts makes the processor wait for the writes.
        Line& line = pending[read++ % LOOKAHEAD];
        line.key = fields[0];
        line.crc = fields[1];
        line.hash = FileDic::HashOf(fields[0]);
        line.hasSize = count >= 3;
        line.size = line.hasSize ? detail::ParseDecimalInside(own, fields[2]).value_or(0) : 0;
        list->Prefetch(line.hash);
        // A later list finds its keys through the size cursor, in entries read in order,
        // and asking for index slots it will not visit only crowds the memory traffic.
        if (line.hasSize && firstSizes) _fileSizeDic.Prefetch(line.hash);
    });
    while (stored < read) store(pending[stored++ % LOOKAHEAD]);
    dic = std::move(list);
}

void FirstResource::InitAppFileList(std::string text) { InitFileList(_appFileDic, std::move(text), "_appFileDic"); }

void FirstResource::InitSdFileList(std::string text) { InitFileList(_sdFileDic, std::move(text), "_sdFileDic"); }

void FirstResource::InitServerFileList(std::string text) { InitFileList(_serverFileDic, std::move(text), "_serverFileDic"); }

void FirstResource::InitBaseFileDic(std::string text) { InitFileList(_baseFileDic, std::move(text), "_baseFileDic"); }

bool FirstResource::ContainSd(std::string_view path) { return _sdFileDic && _sdFileDic->Contains(path); }

int FirstResource::GetFileSize(std::string_view key) { return _fileSizeDic.Find(key).value_or(0); }

std::string FirstResource::WriteFileList(const FileDic& dic) { return WriteFileList(dic, _fileSizeDic); }

std::string FirstResource::WriteFileList(const FileDic& dic, const SizeDic& sizes) {
    std::string text;
    // Key and checksum, two tabs, at most eleven characters of size and the line feed.
    std::size_t length = 0;
    for (auto [key, crc] : dic) length += key.size() + crc.size() + 14;
    text.reserve(length);
    // The size map was usually filled from this very list, in its order.
    SizeDic::Cursor sizeCursor;
    for (auto [key, crc] : dic) {
        int size = sizes.Find(key, SizeDic::HashOf(key), sizeCursor).value_or(0);
        text.append(key);
        text.push_back('\t');
        text.append(crc);
        text.push_back('\t');
        char digits[12];
        auto written = std::to_chars(digits, digits + sizeof digits, size);
        text.append(digits, written.ptr);
        text.push_back('\n');
    }
    return text;
}

void FirstResource::ReadKeyFile(std::string_view text) {
    std::string_view fieldBuffer[2];
    detail::ForEachLineFields<'\t'>(text, fieldBuffer, [](std::span<const std::string_view> fields, std::size_t count) {
        if (count != 2 || fields[0].empty()) return;
        ResReplaceDic.Set(fields[0], fields[1]);
    });
    FirstUtil::WriteLog("ResReplaceDic count: {0}", ResReplaceDic.size());
}

void FirstResource::ReadPriorityList(std::string_view text) {
    if (text.empty()) return;
    FirstUtil::PriorityList = FirstUtil::ReadAllLines(text);
}

}  // namespace moon
