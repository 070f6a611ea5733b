#pragma once

#include <string_view>

// The base of every protocol that beans are registered under. A bean answers whether it takes a
// member, named by its selector ("presentViewController:animated:completion:"); by default it
// takes every member. A proxy asks before each delivery.
class BeanProtocol {
public:
    virtual ~BeanProtocol() = default;
    virtual bool respondsToSelector(std::string_view selector) const { return true; }
};
