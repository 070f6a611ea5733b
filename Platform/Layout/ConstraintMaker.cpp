/*
 * Collects one ConstraintBuilder per anchor call on the maker, then flattens their constraints
 * into one list in the order the calls were made.
 */
#include "Platform/Layout/ConstraintMaker.h"

namespace layout {

ConstraintBuilder& ConstraintMaker::line()
{
    // Each builder is held by unique_ptr, so the reference returned here stays valid while later
    // lines grow the vector.
    m_lines.push_back(std::make_unique<ConstraintBuilder>(m_view));
    return *m_lines.back();
}

std::vector<std::shared_ptr<ViewConstraint>> ConstraintMaker::build() const
{
    std::vector<std::shared_ptr<ViewConstraint>> made;
    for (const auto& line : m_lines) {
        auto constraints = line->build();
        made.insert(made.end(), constraints.begin(), constraints.end());
    }
    return made;
}

} // namespace layout
