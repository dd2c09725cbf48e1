/*
 * Encodes and decodes every request and reply of the device-link protocol, writing items in a
 * fixed order through PayloadWriter and reading them back in the same order through PayloadReader.
 * Request decoders go through DecodeRequest, which assigns the output only after every item has
 * been read. Reply decoders go through DecodeReply, which reads the leading error first and then
 * asks a per-reply predicate whether missing fields fail the decode or fall back to defaults. Byte
 * blocks decode through ReadView as the span the reader returns, not as a copy. Each encoder's
 * order and widths must match its decoder's exactly.
 */
#include "RapiMessages.h"

namespace gd::activesync {

namespace {

// When a reply's fields must follow its error.
bool NeededOnSuccess(std::uint32_t error)
{
    // Fields are required only when the error is 0, so any nonzero error may arrive bare.
    return error == 0;
}

// Fields are required whatever the error: StatusReply has none, so it never fails after its error,
// while InvokeReply needs result and output.
bool NeededAlways(std::uint32_t)
{
    return true;
}

bool NeededWithValue(std::uint32_t error)
{
    // A reply with ERROR_MORE_DATA must still carry its fields; RegQueryValueReply relies on this
    // for type and size.
    return error == 0 || error == ERROR_MORE_DATA;
}

// Reads a request into a fresh value; the output changes only when every item is there.
template <class Request, class ReadItems> bool DecodeRequest(PayloadReader& reader, Request& out, ReadItems readItems)
{
    // Filling a local first keeps out unchanged when a later item is missing. For example, a
    // CreateFileRequest cut off before attributes leaves out's earlier path in place.
    Request value;
    if (!readItems(reader, value))
        return false;
    out = std::move(value);
    return true;
}

// Reads a reply: the error, then the fields after it. Where `needed` says the fields may be
// missing for this error, a reply that stops early decodes with the defaults.
template <class Reply, class ReadFields>
bool DecodeReply(PayloadReader& reader, Reply& out, bool (*needed)(std::uint32_t), ReadFields readFields)
{
    Reply value;
    // Without the error nothing can be decided, so a short read here fails whatever the predicate
    // says.
    if (!reader.U32(value.error))
        return false;
    if (!readFields(reader, value)) {
        // The predicate sees the error already read, e.g. NeededOnSuccess with error 0 makes a
        // short reply fail.
        if (needed(value.error))
            return false;
        // This drops any fields read before the short read, and the aggregate takes each member's
        // default. A CreateFileReply with error 5 and no handle decodes with handle
        // kInvalidWireHandle.
        value = Reply { value.error };
    }
    out = std::move(value);
    return true;
}

bool ReadView(PayloadReader& reader, ByteView& out)
{
    // The reader hands back a span over its bytes, and out is assigned only when that succeeds.
    std::span<const std::uint8_t> view;
    if (!reader.BytesView(view))
        return false;
    out = view;
    return true;
}

} // namespace

void StatusReply::Encode(PayloadWriter& writer) const
{
    writer.U32(error);
}

bool StatusReply::Decode(PayloadReader& reader, StatusReply& out)
{
    // The field reader consumes nothing, so decoding succeeds whenever the error u32 is present.
    return DecodeReply(reader, out, NeededAlways, [](PayloadReader&, StatusReply&) { return true; });
}

void HelloRequest::Encode(PayloadWriter& writer) const
{
    writer.U32(version).Str(clientName);
}

bool HelloRequest::Decode(PayloadReader& reader, HelloRequest& out)
{
    return DecodeRequest(
        reader, out, [](PayloadReader& r, HelloRequest& v) { return r.U32(v.version) && r.Str(v.clientName); });
}

void HelloReply::Encode(PayloadWriter& writer) const
{
    writer.U32(error);
    // This is the one encoder that stops after a nonzero error, and the decoder below mirrors
    // that.
    if (error != 0)
        return;
    writer.U32(version);
    EncodeIdentity(writer, identity);
}

bool HelloReply::Decode(PayloadReader& reader, HelloReply& out)
{
    return DecodeReply(reader, out, NeededOnSuccess, [](PayloadReader& r, HelloReply& v) {
        // With a nonzero error the lambda returns true without reading, so version and identity
        // keep their defaults. With error 0 both must be present.
        return v.error != 0 || (r.U32(v.version) && DecodeIdentity(r, v.identity));
    });
}

void CreateFileRequest::Encode(PayloadWriter& writer) const
{
    writer.Str(path).U32(access).U32(share).U32(disposition).U32(attributes);
}

bool CreateFileRequest::Decode(PayloadReader& reader, CreateFileRequest& out)
{
    return DecodeRequest(reader, out, [](PayloadReader& r, CreateFileRequest& v) {
        return r.Str(v.path) && r.U32(v.access) && r.U32(v.share) && r.U32(v.disposition) && r.U32(v.attributes);
    });
}

void CreateFileReply::Encode(PayloadWriter& writer) const
{
    // The handle is written even on failure, so this encoder's replies always have full length.
    writer.U32(error).U32(handle);
}

bool CreateFileReply::Decode(PayloadReader& reader, CreateFileReply& out)
{
    return DecodeReply(
        reader, out, NeededOnSuccess, [](PayloadReader& r, CreateFileReply& v) { return r.U32(v.handle); });
}

void WriteFileRequest::Encode(PayloadWriter& writer) const
{
    writer.U32(handle).Bytes(data);
}

bool WriteFileRequest::Decode(PayloadReader& reader, WriteFileRequest& out)
{
    return DecodeRequest(
        reader, out, [](PayloadReader& r, WriteFileRequest& v) { return r.U32(v.handle) && ReadView(r, v.data); });
}

void WriteFileReply::Encode(PayloadWriter& writer) const
{
    writer.U32(error).U32(written);
}

bool WriteFileReply::Decode(PayloadReader& reader, WriteFileReply& out)
{
    return DecodeReply(
        reader, out, NeededOnSuccess, [](PayloadReader& r, WriteFileReply& v) { return r.U32(v.written); });
}

void ReadFileRequest::Encode(PayloadWriter& writer) const
{
    writer.U32(handle).U32(count);
}

bool ReadFileRequest::Decode(PayloadReader& reader, ReadFileRequest& out)
{
    return DecodeRequest(
        reader, out, [](PayloadReader& r, ReadFileRequest& v) { return r.U32(v.handle) && r.U32(v.count); });
}

void ReadFileReply::Encode(PayloadWriter& writer) const
{
    // Data is written even when error is nonzero, which holds the default empty view unless set.
    writer.U32(error).Bytes(data);
}

bool ReadFileReply::Decode(PayloadReader& reader, ReadFileReply& out)
{
    // A failed reply that stops after its error decodes with an empty data view.
    return DecodeReply(
        reader, out, NeededOnSuccess, [](PayloadReader& r, ReadFileReply& v) { return ReadView(r, v.data); });
}

void CloseHandleRequest::Encode(PayloadWriter& writer) const
{
    writer.U32(handle);
}

bool CloseHandleRequest::Decode(PayloadReader& reader, CloseHandleRequest& out)
{
    return DecodeRequest(reader, out, [](PayloadReader& r, CloseHandleRequest& v) { return r.U32(v.handle); });
}

void DeleteFileRequest::Encode(PayloadWriter& writer) const
{
    writer.Str(path);
}

bool DeleteFileRequest::Decode(PayloadReader& reader, DeleteFileRequest& out)
{
    return DecodeRequest(reader, out, [](PayloadReader& r, DeleteFileRequest& v) { return r.Str(v.path); });
}

void GetFileAttributesRequest::Encode(PayloadWriter& writer) const
{
    writer.Str(path);
}

bool GetFileAttributesRequest::Decode(PayloadReader& reader, GetFileAttributesRequest& out)
{
    return DecodeRequest(reader, out, [](PayloadReader& r, GetFileAttributesRequest& v) { return r.Str(v.path); });
}

void GetFileAttributesReply::Encode(PayloadWriter& writer) const
{
    writer.U32(error).U32(attributes);
}

bool GetFileAttributesReply::Decode(PayloadReader& reader, GetFileAttributesReply& out)
{
    return DecodeReply(
        reader, out, NeededOnSuccess, [](PayloadReader& r, GetFileAttributesReply& v) { return r.U32(v.attributes); });
}

void SetFileAttributesRequest::Encode(PayloadWriter& writer) const
{
    writer.Str(path).U32(attributes);
}

bool SetFileAttributesRequest::Decode(PayloadReader& reader, SetFileAttributesRequest& out)
{
    return DecodeRequest(reader, out,
        [](PayloadReader& r, SetFileAttributesRequest& v) { return r.Str(v.path) && r.U32(v.attributes); });
}

void GetVersionReply::Encode(PayloadWriter& writer) const
{
    // serviceText is the last item, and the decoder reads it last.
    writer.U32(error).U32(major).U32(minor).U32(build).U32(platformId).Str(serviceText);
}

bool GetVersionReply::Decode(PayloadReader& reader, GetVersionReply& out)
{
    return DecodeReply(reader, out, NeededOnSuccess, [](PayloadReader& r, GetVersionReply& v) {
        return r.U32(v.major) && r.U32(v.minor) && r.U32(v.build) && r.U32(v.platformId) && r.Str(v.serviceText);
    });
}

void GetSystemInfoReply::Encode(PayloadWriter& writer) const
{
    // Three u16 items sit between u32 items, so swapping a width or an order here without doing
    // the same in the decoder below shifts every later field.
    writer.U32(error).U16(architecture).U16(level).U16(revision).U32(pageSize).U32(processorCount);
}

bool GetSystemInfoReply::Decode(PayloadReader& reader, GetSystemInfoReply& out)
{
    return DecodeReply(reader, out, NeededOnSuccess, [](PayloadReader& r, GetSystemInfoReply& v) {
        return r.U16(v.architecture) && r.U16(v.level) && r.U16(v.revision) && r.U32(v.pageSize)
            && r.U32(v.processorCount);
    });
}

void CreateProcessRequest::Encode(PayloadWriter& writer) const
{
    writer.Str(program).Str(commandLine);
}

bool CreateProcessRequest::Decode(PayloadReader& reader, CreateProcessRequest& out)
{
    return DecodeRequest(reader, out,
        [](PayloadReader& r, CreateProcessRequest& v) { return r.Str(v.program) && r.Str(v.commandLine); });
}

void CreateProcessReply::Encode(PayloadWriter& writer) const
{
    writer.U32(error).U32(processId);
}

bool CreateProcessReply::Decode(PayloadReader& reader, CreateProcessReply& out)
{
    return DecodeReply(
        reader, out, NeededOnSuccess, [](PayloadReader& r, CreateProcessReply& v) { return r.U32(v.processId); });
}

void RegOpenKeyRequest::Encode(PayloadWriter& writer) const
{
    writer.U32(parent).Str(subKey);
}

bool RegOpenKeyRequest::Decode(PayloadReader& reader, RegOpenKeyRequest& out)
{
    return DecodeRequest(
        reader, out, [](PayloadReader& r, RegOpenKeyRequest& v) { return r.U32(v.parent) && r.Str(v.subKey); });
}

void RegOpenKeyReply::Encode(PayloadWriter& writer) const
{
    writer.U32(error).U32(key);
}

bool RegOpenKeyReply::Decode(PayloadReader& reader, RegOpenKeyReply& out)
{
    return DecodeReply(reader, out, NeededOnSuccess, [](PayloadReader& r, RegOpenKeyReply& v) { return r.U32(v.key); });
}

void RegQueryValueRequest::Encode(PayloadWriter& writer) const
{
    writer.U32(key).Str(name).U32(room);
}

bool RegQueryValueRequest::Decode(PayloadReader& reader, RegQueryValueRequest& out)
{
    return DecodeRequest(reader, out,
        [](PayloadReader& r, RegQueryValueRequest& v) { return r.U32(v.key) && r.Str(v.name) && r.U32(v.room); });
}

void RegQueryValueReply::Encode(PayloadWriter& writer) const
{
    // size and data are written as separate items, so size can differ from data's length, e.g.
    // nonzero size with empty data.
    writer.U32(error).U32(type).U32(size).Bytes(data);
}

bool RegQueryValueReply::Decode(PayloadReader& reader, RegQueryValueReply& out)
{
    // With NeededWithValue, a reply carrying error 0 or ERROR_MORE_DATA fails if type, size or
    // data is missing, and any other error may stop short.
    return DecodeReply(reader, out, NeededWithValue,
        [](PayloadReader& r, RegQueryValueReply& v) { return r.U32(v.type) && r.U32(v.size) && ReadView(r, v.data); });
}

void RegCloseKeyRequest::Encode(PayloadWriter& writer) const
{
    writer.U32(key);
}

bool RegCloseKeyRequest::Decode(PayloadReader& reader, RegCloseKeyRequest& out)
{
    return DecodeRequest(reader, out, [](PayloadReader& r, RegCloseKeyRequest& v) { return r.U32(v.key); });
}

void InvokeRequest::Encode(PayloadWriter& writer) const
{
    // The flag travels as one byte, 1 for stream form and 0 for buffer form.
    writer.Str(module).Str(function).Bytes(input).U8(streamForm ? 1 : 0);
}

bool InvokeRequest::Decode(PayloadReader& reader, InvokeRequest& out)
{
    return DecodeRequest(reader, out, [](PayloadReader& r, InvokeRequest& v) {
        std::uint8_t form = 0;
        // The first failing item stops the chain, and a form byte above 1 (e.g. 2) is refused
        // rather than read as stream form.
        if (!r.Str(v.module) || !r.Str(v.function) || !ReadView(r, v.input) || !r.U8(form) || form > 1)
            return false;
        v.streamForm = form == 1;
        return true;
    });
}

void InvokeReply::Encode(PayloadWriter& writer) const
{
    EncodeHead(writer);
    // Raw appends only the bytes, because EncodeHead has already written their count.
    writer.Raw(output);
}

void InvokeReply::EncodeHead(PayloadWriter& writer) const
{
    // The count of output comes last in the head, so a sender can append the bytes after it with
    // no further encoding.
    writer.U32(error).I32(result).U32(static_cast<std::uint32_t>(output.size()));
}

bool InvokeReply::Decode(PayloadReader& reader, InvokeReply& out)
{
    // NeededAlways makes result and output required even when error is nonzero, so a bare error
    // fails to decode as an InvokeReply.
    return DecodeReply(reader, out, NeededAlways,
        [](PayloadReader& r, InvokeReply& v) { return r.I32(v.result) && ReadView(r, v.output); });
}

} // namespace gd::activesync
