/*
 * Each setter stores its count and recomputes the fraction under the recursive update lock, so no
 * other thread's update lands between a count and its fraction.
 */
#include "Platform/Foundation/Progress.h"

namespace foundation {

void Progress::setTotalUnitCount(std::int64_t count)
{
    std::lock_guard lock(m_update);
    m_total.set(count);
    updateFraction();
}

void Progress::setCompletedUnitCount(std::int64_t count)
{
    std::lock_guard lock(m_update);
    m_completed.set(count);
    updateFraction();
}

void Progress::updateFraction()
{
    const std::int64_t total = m_total.get();
    const std::int64_t completed = m_completed.get();
    // A total of 0 gives 0.0; 3 completed of 4 gives 0.75.
    m_fraction.set(total > 0 ? static_cast<double>(completed) / static_cast<double>(total) : 0.0);
}

} // namespace foundation
