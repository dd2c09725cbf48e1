/*
 * Least-recently-used bookkeeping. m_order lists the entries with the most recent first, m_entries
 * maps each capture to its list node so it can be found quickly, and m_nBytes holds the total
 * size. Use and the limits call Trim, which releases pictures from the back of the list.
 */
#include "PictureBudget.h"

#include "ScreenCapture.h"

CPictureBudget& CPictureBudget::Instance()
{
    static CPictureBudget budget;
    return budget;
}

void CPictureBudget::Use(const CScreenCapture* capture, qint64 bytes)
{
    if (const auto found = m_entries.find(capture); found != m_entries.end()) {
        // Only the difference is added; a picture growing from 10 MB to 12 MB adds 2 MB.
        m_nBytes += bytes - found->second->bytes;
        found->second->bytes = bytes;
        // splice moves the node without invalidating it, so the iterator in the map stays valid.
        m_order.splice(m_order.begin(), m_order, found->second);
    } else {
        m_order.push_front({ capture, bytes });
        m_entries.emplace(capture, m_order.begin());
        m_nBytes += bytes;
    }
    Trim();
}

void CPictureBudget::Forget(const CScreenCapture* capture)
{
    const auto found = m_entries.find(capture);
    if (found == m_entries.end())
        return;
    m_nBytes -= found->second->bytes;
    m_order.erase(found->second);
    m_entries.erase(found);
}

void CPictureBudget::Trim()
{
    // The size > 1 test keeps the most recent picture whatever its size.
    while (m_order.size() > 1
        && (static_cast<int>(m_order.size()) > m_nMaxPictures || m_nBytes > m_nMaxBytes)) {
        // The entry is copied out because Forget erases its node.
        const Entry last = m_order.back();
        Forget(last.capture);
        last.capture->ReleasePicture();
    }
}

CPictureBudget::ScopedLimits::ScopedLimits(int pictures, qint64 bytes)
    : m_nPictures(Instance().m_nMaxPictures)
    , m_nBytes(Instance().m_nMaxBytes)
{
    Instance().m_nMaxPictures = pictures;
    Instance().m_nMaxBytes = bytes;
    // Tighter limits take effect at once. The destructor restores the old limits without trimming.
    Instance().Trim();
}

CPictureBudget::ScopedLimits::~ScopedLimits()
{
    Instance().m_nMaxPictures = m_nPictures;
    Instance().m_nMaxBytes = m_nBytes;
}
