#pragma once
// The full pictures that capture items keep decoded: the most recently used ones, at most
// kMaxPictures of them and together at most kMaxBytes; the one used last stays whatever its
// size. A capture item decodes its file when its picture is first needed (shown, copied,
// dragged, printed, saved as) and tells the budget each time it uses the picture; an item pushed
// out forgets its picture and decodes its file again on its next use. Memory so grows with what
// is shown, not with the number of captures.
//
// One budget for the program. Capture items and the budget belong to one thread, the user
// interface's.

#include <QtGlobal>

#include <list>
#include <unordered_map>

class CScreenCapture;

class CPictureBudget {
public:
    static constexpr int kMaxPictures = 8;
    static constexpr qint64 kMaxBytes = qint64 { 64 } * 1024 * 1024;

    static CPictureBudget& Instance();

    // The capture has just used its picture of `bytes`: it becomes the most recent, and the
    // least recent ones beyond the limits release theirs.
    void Use(const CScreenCapture* capture, qint64 bytes);
    // The capture no longer holds a picture (it was loaded anew, or it goes).
    void Forget(const CScreenCapture* capture);

    int HeldPictures() const { return static_cast<int>(m_order.size()); }
    qint64 HeldBytes() const { return m_nBytes; }
    bool Holds(const CScreenCapture* capture) const { return m_entries.count(capture) != 0; }

    // Limits other than the defaults, for tests; until the object dies.
    class ScopedLimits {
    public:
        ScopedLimits(int pictures, qint64 bytes);
        ~ScopedLimits();
        ScopedLimits(const ScopedLimits&) = delete;
        ScopedLimits& operator=(const ScopedLimits&) = delete;

    private:
        int m_nPictures;
        qint64 m_nBytes;
    };

private:
    struct Entry {
        const CScreenCapture* capture;
        qint64 bytes;
    };
    void Trim();

    std::list<Entry> m_order; // most recent first
    std::unordered_map<const CScreenCapture*, std::list<Entry>::iterator> m_entries;
    qint64 m_nBytes = 0;
    int m_nMaxPictures = kMaxPictures;
    qint64 m_nMaxBytes = kMaxBytes;
};
