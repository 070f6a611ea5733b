#pragma once

#include "Platform/UI/Views/Touch.h"

#include <memory>
#include <vector>

namespace ui {

// The base of views and view controllers. Events a responder does not handle go to its next
// responder. Responders live in std::shared_ptr (made by their `make()` factories), so
// weakResponder() and sharedAs<T>() work once the object is owned. Main thread only.
class Responder : public std::enable_shared_from_this<Responder> {
public:
    Responder() = default;
    virtual ~Responder() = default;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;

    virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }

    // Touch handling hooks; each forwards to the next responder unless overridden.
    virtual void touchesBegan(const std::vector<Touch>& touches);
    virtual void touchesMoved(const std::vector<Touch>& touches);
    virtual void touchesEnded(const std::vector<Touch>& touches);
    virtual void touchesCancelled(const std::vector<Touch>& touches);

    std::weak_ptr<Responder> weakResponder() { return weak_from_this(); }
    std::weak_ptr<const Responder> weakResponder() const { return weak_from_this(); }

    // This object as a T (a class derived from Responder); empty when it is not owned by a
    // shared pointer yet or is no T.
    template <typename T>
    std::shared_ptr<T> sharedAs() { return std::dynamic_pointer_cast<T>(weak_from_this().lock()); }
    template <typename T>
    std::shared_ptr<const T> sharedAs() const { return std::dynamic_pointer_cast<const T>(weak_from_this().lock()); }
};

} // namespace ui
