#pragma once
// The field-by-field serializer of game messages: numbers big-endian in their declared
// width (int32 4 bytes, int16 2, int64 8, float 4 as IEEE 754, bool 1 byte 1/0), and
// every variable-length value as a block: a 16-bit big-endian count of the content's
// bytes, then the content. Strings are their UTF-8 bytes, lists their elements in
// order, records their fields in declaration order; a missing string, list or record
// (an empty optional) is an empty block, and nested lists and records are blocks of
// their own. A record lists its fields for the serializer:
//
//   struct Move { std::int32_t x; std::int32_t y; std::string note;
//                 auto Fields() const { return std::tie(x, y, note); } };
//   Bytes payload;
//   Client::EncodeProto(payload, move);    // the fields, with no block round them
//
// A block whose content passes 32,767 bytes (its count travels as a signed 16 bits) is
// a WireError raised to the caller. Pure functions on the caller's stream.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/Bytes.h"
#include "net/CProto.h"

namespace moon::Client {

template <class T>
concept WireRecord = requires(const T& record) { record.Fields(); };

namespace detail {

template <std::size_t N>
void Append(Bytes& stream, const std::array<std::uint8_t, N>& bytes) {
    stream.insert(stream.end(), bytes.begin(), bytes.end());
}

// Writes a block round what `content` appends.
template <class F>
void Block(Bytes& stream, F&& content) {
    const std::size_t countAt = stream.size();
    stream.resize(countAt + 2);
    content();
    const std::size_t size = stream.size() - countAt - 2;
    if (size > CProto::MAX_BLOCK) throw WireError("a block of " + std::to_string(size) + " bytes overflows its count");
    stream[countAt] = static_cast<std::uint8_t>(size >> 8);
    stream[countAt + 1] = static_cast<std::uint8_t>(size);
}

}  // namespace detail

template <class T>
void Encoder(Bytes& stream, const T& value);

template <WireRecord T>
void EncodeProto(Bytes& stream, const T& record) {
    std::apply([&](const auto&... field) { (Encoder(stream, field), ...); }, record.Fields());
}

template <class T>
void Encoder(Bytes& stream, const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        stream.push_back(value ? 1 : 0);
    } else if constexpr (std::is_same_v<T, std::int16_t> || std::is_same_v<T, std::int32_t> ||
                         std::is_same_v<T, std::int64_t> || std::is_same_v<T, float>) {
        detail::Append(stream, CProto::BitConvertToBytes(value));
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        const std::string_view text = value;
        detail::Block(stream, [&] { stream.insert(stream.end(), text.begin(), text.end()); });
    } else if constexpr (requires { typename T::value_type; value.has_value(); }) {
        // Missing: an empty block, whatever the value would have been.
        if (value) {
            Encoder(stream, *value);
        } else {
            detail::Block(stream, [] {});
        }
    } else if constexpr (requires { value.begin(); value.end(); }) {
        detail::Block(stream, [&] {
            for (const auto& element : value) Encoder(stream, element);
        });
    } else {
        static_assert(WireRecord<T>, "the wire writes int16, int32, int64, float, bool, strings, lists and records");
        detail::Block(stream, [&] { EncodeProto(stream, value); });
    }
}

}  // namespace moon::Client
