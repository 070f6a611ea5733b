#pragma once

#include "Platform/Observe/Property.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace foundation {

// Progress of a piece of work in units: a total and a completed count. Each count and the
// fraction completed are observable; setting either count notifies the count's observers and
// then the fraction's, equal values included. Thread-safe; observers of one progress are called
// with its update lock held, so a callback may set the same progress again on its thread.
class Progress {
public:
    static std::shared_ptr<Progress> make() { return std::make_shared<Progress>(); }

    Progress() = default;
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    std::int64_t totalUnitCount() const { return m_total.get(); }
    void setTotalUnitCount(std::int64_t count);
    std::int64_t completedUnitCount() const { return m_completed.get(); }
    void setCompletedUnitCount(std::int64_t count);

    // completed / total while total > 0, else 0. Not clamped: more completed units than the
    // total give a fraction above 1, negative counts a negative one.
    double fractionCompleted() const { return m_fraction.get(); }

    const observe::Observable<std::int64_t>& totalUnitCountObservable() const { return m_total; }
    const observe::Observable<std::int64_t>& completedUnitCountObservable() const { return m_completed; }
    const observe::Observable<double>& fractionCompletedObservable() const { return m_fraction; }

private:
    void updateFraction();

    // Orders whole updates (a count and the fraction that follows from it) across threads.
    std::recursive_mutex m_update;
    observe::Property<std::int64_t> m_total{0};
    observe::Property<std::int64_t> m_completed{0};
    observe::Property<double> m_fraction{0.0};
};

} // namespace foundation
