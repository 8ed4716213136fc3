#include "vst3/StateFraming.h"

#include <cstring>
#include <string_view>

namespace vst3::framing
{
namespace
{
constexpr std::string_view identifier = "JUCEPrivateData";
constexpr std::string_view bypassProperty = "Bypass";
constexpr std::size_t sizeBytes = 8;

// The markers of the framework's serialised values that a stored bypass may carry.
enum ValueMarker : std::uint8_t
{
    intMarker = 1,
    trueMarker = 2,
    falseMarker = 3,
    doubleMarker = 4,
    int64Marker = 6
};

void appendBytes(std::vector<std::uint8_t>& out, const void* bytes, std::size_t count)
{
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    out.insert(out.end(), p, p + count);
}

void appendUint64(std::vector<std::uint8_t>& out, std::uint64_t value)
{
    for (std::size_t i = 0; i < sizeBytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

/** A string as the framework's streams write one: its UTF-8 bytes and a zero. */
void appendString(std::vector<std::uint8_t>& out, std::string_view text)
{
    appendBytes(out, text.data(), text.size());
    out.push_back(0);
}

/** A small whole number as the framework's compressed form writes it: a byte count, then the bytes. */
void appendCompressed(std::vector<std::uint8_t>& out, std::uint8_t value)
{
    if (value == 0)
        out.push_back(0);
    else
    {
        out.push_back(1);
        out.push_back(value);
    }
}

std::uint64_t readUint64(const std::uint8_t* p)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeBytes; ++i)
        value |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return value;
}

/** Reads the framework's serialised value tree far enough to find its "Bypass" property. */
class TreeReader
{
public:
    TreeReader(const std::uint8_t* data, std::size_t size) : p(data), end(data + size) {}

    std::optional<bool> findBypass()
    {
        if (!readString())
            return std::nullopt;
        const auto properties = readCompressed();
        for (int i = 0; i < properties && ok; ++i)
        {
            const auto name = readString();
            if (!name)
                return std::nullopt;
            const auto valueSize = readCompressed();
            if (!ok || valueSize <= 0 || valueSize > end - p)
                return std::nullopt;
            if (*name == bypassProperty)
                return asBool(p, static_cast<std::size_t>(valueSize));
            p += valueSize;
        }
        return std::nullopt;
    }

private:
    std::optional<std::string_view> readString()
    {
        const auto* zero =
            static_cast<const std::uint8_t*>(std::memchr(p, 0, static_cast<std::size_t>(end - p)));
        if (zero == nullptr)
        {
            ok = false;
            return std::nullopt;
        }
        const std::string_view text(reinterpret_cast<const char*>(p), static_cast<std::size_t>(zero - p));
        p = zero + 1;
        return text;
    }

    int readCompressed()
    {
        if (p >= end)
            return ok = false, 0;
        const auto lead = *p++;
        const int count = lead & 0x7f;
        if (count > 4 || count > end - p)
            return ok = false, 0;
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value |= static_cast<std::uint32_t>(*p++) << (8 * i);
        const auto magnitude = static_cast<int>(value & 0x7fffffffu);
        return (lead & 0x80) != 0 ? -magnitude : magnitude;
    }

    /** A stored value as the framework turns it into a switch: numbers count as on when not zero. */
    static std::optional<bool> asBool(const std::uint8_t* value, std::size_t size)
    {
        switch (value[0])
        {
        case trueMarker:
            return true;
        case falseMarker:
            return false;
        case intMarker:
        case int64Marker:
            for (std::size_t i = 1; i < size; ++i)
                if (value[i] != 0)
                    return true;
            return size > 1 ? std::optional<bool>(false) : std::nullopt;
        case doubleMarker:
            if (size == 1 + sizeof(double))
            {
                double number = 0.0;
                std::memcpy(&number, value + 1, sizeof number);
                return number != 0.0;
            }
            return std::nullopt;
        default:
            return std::nullopt;
        }
    }

    const std::uint8_t* p;
    const std::uint8_t* end;
    bool ok = true;
};
} // namespace

void appendPrivateData(std::vector<std::uint8_t>& state, bool bypassed)
{
    std::vector<std::uint8_t> tree;
    appendString(tree, identifier);
    appendCompressed(tree, 1); // one property
    appendString(tree, bypassProperty);
    appendCompressed(tree, 1); // the value's size: its marker alone
    tree.push_back(bypassed ? trueMarker : falseMarker);
    appendCompressed(tree, 0); // no children

    appendUint64(state, 0);
    appendBytes(state, tree.data(), tree.size());
    appendUint64(state, tree.size());
    appendBytes(state, identifier.data(), identifier.size());
}

Split split(const std::uint8_t* data, std::size_t size)
{
    Split result;
    result.stateSize = size;
    if (data == nullptr || size < identifier.size() + sizeBytes)
        return result;
    if (std::memcmp(data + size - identifier.size(), identifier.data(), identifier.size()) != 0)
        return result;

    const auto treeSize = readUint64(data + size - identifier.size() - sizeBytes);
    const auto beforeSize = size - identifier.size() - sizeBytes;
    // The tree and the eight zero bytes before it must lie inside the state.
    if (treeSize > beforeSize || beforeSize - treeSize < sizeBytes)
    {
        result.malformed = true;
        result.stateSize = 0;
        return result;
    }
    const auto treeStart = beforeSize - static_cast<std::size_t>(treeSize);
    // Private data without a readable switch turns bypass off, as the framework's default does.
    if (treeSize > 0)
        result.bypassed =
            TreeReader(data + treeStart, static_cast<std::size_t>(treeSize)).findBypass().value_or(false);
    result.stateSize = treeStart - sizeBytes;
    return result;
}
} // namespace vst3::framing
