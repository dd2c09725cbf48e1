#include "RapiWire.h"

#include <cstring>

namespace gd::activesync {

namespace {

void PutU16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void PutU32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint16_t GetU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t GetU32(const std::uint8_t* p)
{
    return std::uint32_t { p[0] } | (std::uint32_t { p[1] } << 8) | (std::uint32_t { p[2] } << 16)
        | (std::uint32_t { p[3] } << 24);
}

struct NamedOp {
    Op op;
    std::string_view name;
};
constexpr NamedOp kOperations[] = {
    { Op::Hello, "Hello" },
    { Op::Goodbye, "Goodbye" },
    { Op::Ping, "Ping" },
    { Op::CreateFile, "CreateFile" },
    { Op::WriteFile, "WriteFile" },
    { Op::ReadFile, "ReadFile" },
    { Op::CloseHandle, "CloseHandle" },
    { Op::DeleteFile, "DeleteFile" },
    { Op::GetFileAttributes, "GetFileAttributes" },
    { Op::SetFileAttributes, "SetFileAttributes" },
    { Op::GetVersion, "GetVersion" },
    { Op::GetSystemInfo, "GetSystemInfo" },
    { Op::CreateProcess, "CreateProcess" },
    { Op::RegOpenKey, "RegOpenKey" },
    { Op::RegQueryValue, "RegQueryValue" },
    { Op::RegCloseKey, "RegCloseKey" },
    { Op::Invoke, "Invoke" },
};

} // namespace

std::string_view OperationName(Op op)
{
    for (const NamedOp& named : kOperations)
        if (named.op == op)
            return named.name;
    return {};
}

bool OperationNamed(std::string_view name, Op& op)
{
    for (const NamedOp& named : kOperations) {
        if (named.name == name) {
            op = named.op;
            return true;
        }
    }
    return false;
}

std::vector<std::uint8_t> EncodeFrame(const Frame& frame)
{
    std::vector<std::uint8_t> out(kFrameHeaderBytes + frame.payload.size());
    PutU32(out.data(), static_cast<std::uint32_t>(kMinFrameBody + frame.payload.size()));
    PutU32(out.data() + 4, frame.requestId);
    PutU16(out.data() + 8, static_cast<std::uint16_t>(frame.op));
    PutU16(out.data() + 10, frame.flags);
    if (!frame.payload.empty())
        std::memcpy(out.data() + kFrameHeaderBytes, frame.payload.data(), frame.payload.size());
    return out;
}

DecodeStatus DecodeFrameHeader(std::span<const std::uint8_t> header, std::uint32_t& bodyLength, Frame& frame)
{
    if (header.size() < kFrameHeaderBytes)
        return DecodeStatus::NeedMore;
    bodyLength = GetU32(header.data());
    if (bodyLength < kMinFrameBody || bodyLength > kMaxFrameBody)
        return DecodeStatus::TooLarge;
    frame.requestId = GetU32(header.data() + 4);
    frame.op = static_cast<Op>(GetU16(header.data() + 8));
    frame.flags = GetU16(header.data() + 10);
    return DecodeStatus::Ok;
}

DecodeStatus DecodeFrame(std::span<const std::uint8_t> buffer, Frame& frame, std::size_t& consumed)
{
    consumed = 0;
    std::uint32_t bodyLength = 0;
    Frame head;
    const DecodeStatus status = DecodeFrameHeader(buffer, bodyLength, head);
    if (status != DecodeStatus::Ok)
        return status;
    const std::size_t total = 4 + std::size_t { bodyLength };
    if (buffer.size() < total)
        return DecodeStatus::NeedMore;
    head.payload.assign(buffer.begin() + kFrameHeaderBytes, buffer.begin() + static_cast<std::ptrdiff_t>(total));
    frame = std::move(head);
    consumed = total;
    return DecodeStatus::Ok;
}

PayloadWriter& PayloadWriter::U8(std::uint8_t v)
{
    m_data.push_back(v);
    return *this;
}

PayloadWriter& PayloadWriter::U16(std::uint16_t v)
{
    const std::size_t at = m_data.size();
    m_data.resize(at + 2);
    PutU16(m_data.data() + at, v);
    return *this;
}

PayloadWriter& PayloadWriter::U32(std::uint32_t v)
{
    const std::size_t at = m_data.size();
    m_data.resize(at + 4);
    PutU32(m_data.data() + at, v);
    return *this;
}

PayloadWriter& PayloadWriter::Bytes(std::span<const std::uint8_t> data)
{
    U32(static_cast<std::uint32_t>(data.size()));
    return Raw(data);
}

PayloadWriter& PayloadWriter::Raw(std::span<const std::uint8_t> data)
{
    m_data.insert(m_data.end(), data.begin(), data.end());
    return *this;
}

PayloadWriter& PayloadWriter::Str(std::u16string_view text)
{
    U32(static_cast<std::uint32_t>(text.size()));
    const std::size_t at = m_data.size();
    m_data.resize(at + 2 * text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        PutU16(m_data.data() + at + 2 * i, static_cast<std::uint16_t>(text[i]));
    return *this;
}

bool PayloadReader::Take(std::size_t n, const std::uint8_t*& p)
{
    if (!m_ok || m_data.size() - m_pos < n) {
        m_ok = false;
        return false;
    }
    p = m_data.data() + m_pos;
    m_pos += n;
    return true;
}

bool PayloadReader::U8(std::uint8_t& v)
{
    const std::uint8_t* p = nullptr;
    if (!Take(1, p))
        return false;
    v = *p;
    return true;
}

bool PayloadReader::U16(std::uint16_t& v)
{
    const std::uint8_t* p = nullptr;
    if (!Take(2, p))
        return false;
    v = GetU16(p);
    return true;
}

bool PayloadReader::U32(std::uint32_t& v)
{
    const std::uint8_t* p = nullptr;
    if (!Take(4, p))
        return false;
    v = GetU32(p);
    return true;
}

bool PayloadReader::I32(std::int32_t& v)
{
    std::uint32_t u = 0;
    if (!U32(u))
        return false;
    v = static_cast<std::int32_t>(u);
    return true;
}

bool PayloadReader::Bytes(std::vector<std::uint8_t>& out)
{
    const std::size_t start = m_pos;
    std::uint32_t count = 0;
    const std::uint8_t* p = nullptr;
    if (!U32(count) || !Take(count, p)) {
        m_pos = start;
        m_ok = false;
        return false;
    }
    out.assign(p, p + count);
    return true;
}

bool PayloadReader::BytesView(std::span<const std::uint8_t>& out)
{
    const std::size_t start = m_pos;
    std::uint32_t count = 0;
    const std::uint8_t* p = nullptr;
    if (!U32(count) || !Take(count, p)) {
        m_pos = start;
        m_ok = false;
        return false;
    }
    out = { p, count };
    return true;
}

bool PayloadReader::Str(std::u16string& out)
{
    const std::size_t start = m_pos;
    std::uint32_t count = 0;
    const std::uint8_t* p = nullptr;
    if (!U32(count) || count > (m_data.size() - m_pos) / 2 || !Take(std::size_t { count } * 2, p)) {
        m_pos = start;
        m_ok = false;
        return false;
    }
    std::u16string text(count, u'\0');
    for (std::size_t i = 0; i < count; ++i)
        text[i] = static_cast<char16_t>(GetU16(p + 2 * i));
    out = std::move(text);
    return true;
}

void EncodeIdentity(PayloadWriter& writer, const DeviceIdentity& identity)
{
    writer.Str(identity.deviceType)
        .Str(identity.oemInfo)
        .U32(identity.osMajor)
        .U32(identity.osMinor)
        .U32(identity.osBuild)
        .U16(identity.processorArchitecture)
        .U16(identity.processorLevel);
}

bool DecodeIdentity(PayloadReader& reader, DeviceIdentity& identity)
{
    DeviceIdentity id;
    if (reader.Str(id.deviceType) && reader.Str(id.oemInfo) && reader.U32(id.osMajor) && reader.U32(id.osMinor)
        && reader.U32(id.osBuild) && reader.U16(id.processorArchitecture) && reader.U16(id.processorLevel)) {
        identity = std::move(id);
        return true;
    }
    return false;
}

} // namespace gd::activesync
