#pragma once

#include "Platform/Observe/Observable.h"

namespace observe {

// An observable value that its holder sets, meant as a class member behind a getter and a
// setter:
//
//     std::optional<std::string> title() const { return m_title.get(); }
//     void setTitle(std::optional<std::string> title) { m_title.set(std::move(title)); }
//     ...
//     m_title.observe(weakSelf, [](PlayerControlView& self, const auto&) { self.refreshTitle(); });
//
// Every set notifies, equal values included. See Observable for the thread contract.
template <typename T>
class Property final : public Observable<T> {
public:
    using Observable<T>::Observable;

    void set(T value) { this->setValue(std::move(value)); }
};

} // namespace observe
