// The stream base, the 16-bit transfer bridge and the file and memory streams.
#include "pelrin/platform/stream32.h"

namespace pelrin {

constinit stream_error_proc StreamError = nullptr;

// --- base ---------------------------------------------------------------------------------------

bool TStream::Init() {
    Status = stOk;
    ErrorInfo = 0;
    open_ = true;
    return true;
}

void TStream::Done() { open_ = false; }

TStream::~TStream() = default;

void TStream::Error(int16_t Code, int16_t Info) {
    Status = Code;
    ErrorInfo = Info;
    if (StreamError) StreamError(*this);
}

void TStream::Flush() {}

// --- 16-bit transfers -----------------------------------------------------------------------------

namespace {

// Lends an ordinary buffer a selector for the length of one call, so that a 16-bit transfer can
// go through Read32/Write32 like any other. The buffer is mapped into a range of the stand-in
// PC's linear address space that nothing else uses; nested transfers take the next range.
class borrowed_buffer {
  public:
    borrowed_buffer(const void* buf, uint16_t count) {
        if (count == 0 || !buf || depth_ >= kMaxDepth) return;
        linear_ = kBase + uint32_t(depth_) * 0x10000u;
        map_linear(linear_, count, static_cast<uint8_t*>(const_cast<void*>(buf)));
        sel_ = CreateDescriptor(linear_, count);
        if (sel_ == 0)
            map_linear(linear_, 0, nullptr);
        else
            ++depth_;
    }
    ~borrowed_buffer() {
        if (sel_ == 0) return;
        FreeDescriptor(sel_);
        map_linear(linear_, 0, nullptr);
        --depth_;
    }
    bool ok() const { return sel_ != 0; }
    Pointer48 ptr() const { return ptr48_of(sel_, 0); }
    borrowed_buffer(const borrowed_buffer&) = delete;
    borrowed_buffer& operator=(const borrowed_buffer&) = delete;

  private:
    static constexpr uint32_t kBase = 0x6F000000u;
    static constexpr int kMaxDepth = 256; // 16 MiB of address space
    static inline constinit int depth_ = 0;
    uint32_t linear_ = 0;
    TSelector sel_ = 0;
    static_assert(kBase + uint64_t(kMaxDepth) * 0x10000u <= 0x70000000u);
};

} // namespace

void TStream32::Read(void* Buf, uint16_t Count) {
    if (Count == 0) {
        Read32(Pointer48{}, 0);
        return;
    }
    borrowed_buffer b(Buf, Count);
    // Without a selector for the buffer nothing can be moved: a read error, as for a bad buffer.
    if (!b.ok()) {
        if (Status == stOk) Error(stReadError, 0);
        return;
    }
    Read32(b.ptr(), Count);
}

void TStream32::Write(const void* Buf, uint16_t Count) {
    if (Count == 0) {
        Write32(Pointer48{}, 0);
        return;
    }
    borrowed_buffer b(Buf, Count);
    if (!b.ok()) {
        if (Status == stOk) Error(stWriteError, 0);
        return;
    }
    Write32(b.ptr(), Count);
}

// --- file stream ----------------------------------------------------------------------------------

bool TFileStream32::Init(const std::string& FName, uint16_t Mode) {
    if (open_) Done();
    TStream::Init();
    // The record keeps a name of at most 79 characters; the file is opened by its full path, so
    // that two long names alike in their first 79 characters are two files.
    dos::assign(Data, FName);
    InOutRes = 0;
    if ((Mode >> 8) == (stCreate >> 8)) {
        FileMode = uint8_t(Mode) | 2;
        dos::rewrite(Data, FName, 1);
    } else {
        FileMode = uint8_t(Mode);
        dos::reset(Data, FName, 1);
    }
    FileMode = 2;
    uint16_t code = IOResult();
    if (code != 0) {
        Error(stInitError, int16_t(code));
        return false;
    }
    return true;
}

void TFileStream32::Done() {
    if (!open_) return;
    if (Status != stInitError) {
        InOutRes = 0;
        dos::close(Data);
        uint16_t code = IOResult();
        if (code != 0) Error(stError, int16_t(code));
    }
    TStream::Done();
}

TFileStream32::~TFileStream32() {
    if (open_) TFileStream32::Done();
}

// Positions do not look at Status; a file that is not open answers -1.
int32_t TFileStream32::GetPos() {
    uint16_t pending = IOResult();
    int32_t p = dos::filepos(Data);
    IOResult();
    InOutRes = pending;
    return p;
}

int32_t TFileStream32::GetSize() {
    uint16_t pending = IOResult();
    int32_t s = dos::filesize(Data);
    IOResult();
    InOutRes = pending;
    return s;
}

void TFileStream32::Seek(int32_t Pos) {
    if (Status != stOk) return;
    InOutRes = 0;
    dos::seek(Data, Pos);
    uint16_t code = IOResult();
    if (code != 0) Error(stError, int16_t(code));
}

void TFileStream32::Truncate() {
    if (Status != stOk) return;
    InOutRes = 0;
    dos::truncate(Data);
    uint16_t code = IOResult();
    if (code != 0) Error(stError, int16_t(code));
}

// Reading (mode 0) and writing (mode 1) share their rules: a short transfer or a platform error
// sets the error of its direction, and the bytes moved are reported either way.
int32_t TFileStream32::transfer(Pointer48 Buf, int32_t Count, uint8_t mode) {
    if (Status != stOk) return 0;
    const int16_t code_of_direction = mode == 0 ? stReadError : stWriteError;
    // A negative count would be a transfer of gigabytes: refuse it as the memory stream does.
    if (Count < 0) {
        Error(code_of_direction, 0);
        return 0;
    }
    InOutRes = 0;
    uint32_t moved = 0;
    BlockReadWrite32(Data, Buf, uint32_t(Count), moved, mode);
    uint16_t code = IOResult();
    if (code != 0 || moved < uint32_t(Count)) Error(code_of_direction, int16_t(code));
    return int32_t(moved);
}

int32_t TFileStream32::Read32(Pointer48 Buf, int32_t Count) { return transfer(Buf, Count, 0); }
int32_t TFileStream32::Write32(Pointer48 Buf, int32_t Count) { return transfer(Buf, Count, 1); }

// --- memory stream ------------------------------------------------------------------------------

bool TMemStream32::Init(Pointer48 AData, int32_t ASize) {
    if (open_) Done();
    TStream::Init();
    Size = ASize;
    Created = AData.Offset32 == 0 && AData.Selector == 0 && ASize > 0;
    Position = 0;
    if (Created) {
        TSelector sel = 0;
        GetMem32(sel, ASize);
        Data = ptr48_of(sel, 0);
        // No block: an empty stream that says so, instead of one that writes through selector 0.
        if (sel == 0) {
            Created = false;
            Size = 0;
            Error(stInitError, dos::io_not_enough_memory);
            return false;
        }
    } else {
        Data = AData;
    }
    return true;
}

void TMemStream32::Done() {
    if (!open_) return;
    if (Created) {
        TSelector sel = Data.Selector; // the packed field cannot be bound to a reference
        FreeMem32(sel);
        Data = Pointer48{};
        Created = false;
    }
    TStream::Done();
}

TMemStream32::~TMemStream32() {
    if (open_) TMemStream32::Done();
}

int32_t TMemStream32::GetPos() { return Position; }
int32_t TMemStream32::GetSize() { return Size; }

void TMemStream32::Seek(int32_t Pos) {
    if (Status != stOk) return;
    if (Pos < 0 || Pos > Size)
        Error(stError, 0);
    else
        Position = Pos;
}

// Memory streams cannot be cut; an earlier error still keeps its code.
void TMemStream32::Truncate() {
    if (Status == stOk) Error(stError, 0);
}

int32_t TMemStream32::Read32(Pointer48 Buf, int32_t Count) {
    if (Status != stOk) return 0;
    const int32_t requested = Count;
    const bool over_end = int64_t(Size) - Position < Count;
    if (over_end && Count > 0) Count = Size - Position;
    int32_t result = 0;
    if (Count > 0) {
        Move32(Data + uint32_t(Position), Buf, uint32_t(Count));
        Position += Count;
        result = Count;
    }
    if (over_end || requested < 0) Error(stReadError, 0);
    return result;
}

int32_t TMemStream32::Write32(Pointer48 Buf, int32_t Count) {
    if (Status != stOk) return 0;
    const int32_t requested = Count;
    const bool over_end = int64_t(Size) - Position < Count;
    if (over_end && Count > 0) Count = Size - Position;
    int32_t result = 0;
    if (Count > 0) {
        Move32(Buf, Data + uint32_t(Position), uint32_t(Count));
        Position += Count;
        result = Count;
    }
    if (over_end || requested < 0) Error(stWriteError, 0);
    return result;
}

} // namespace pelrin
