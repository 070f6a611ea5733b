#pragma once

#include <cstdint>

namespace layout {

// A column of the solver's tableau. External symbols stand for variables and are unrestricted;
// slack and error symbols are at least zero; dummy symbols are always zero (they mark required
// equalities).
struct Symbol {
    enum class Type : std::uint8_t { invalid, external, slack, error, dummy };

    std::uint64_t id{0};
    Type type{Type::invalid};

    bool isValid() const { return type != Type::invalid; }
    bool isExternal() const { return type == Type::external; }
    bool isDummy() const { return type == Type::dummy; }
    // Slack and error symbols: the ones a pivot may bring into the basis freely.
    bool isPivotable() const { return type == Type::slack || type == Type::error; }
    bool isRestricted() const { return type != Type::external; }

    friend bool operator==(const Symbol& a, const Symbol& b) { return a.id == b.id; }
    friend bool operator<(const Symbol& a, const Symbol& b) { return a.id < b.id; }
};

} // namespace layout
