#pragma once

#include "Platform/Layout/Row.h"
#include "Platform/Layout/Symbol.h"

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace layout {

// The tableau's rows by basic symbol: a flat vector (the solver walks every row on each
// substitution) with a hash index. Erasing moves the last row into the gap, so iterators and
// references last only until the next insert or erase.
class RowMap {
public:
    using Entry = std::pair<Symbol, Row>;
    using iterator = std::vector<Entry>::iterator;
    using const_iterator = std::vector<Entry>::const_iterator;

    iterator begin() { return m_entries.begin(); }
    iterator end() { return m_entries.end(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    std::size_t size() const { return m_entries.size(); }

    iterator find(Symbol symbol)
    {
        auto it = m_index.find(symbol.id);
        return it == m_index.end() ? m_entries.end() : m_entries.begin() + it->second;
    }
    bool contains(Symbol symbol) const { return m_index.contains(symbol.id); }

    void insert_or_assign(Symbol symbol, Row row)
    {
        auto [it, added] = m_index.try_emplace(symbol.id, m_entries.size());
        if (added)
            m_entries.emplace_back(symbol, std::move(row));
        else
            m_entries[it->second].second = std::move(row);
    }

    void erase(iterator it)
    {
        const std::size_t index = std::size_t(it - m_entries.begin());
        m_index.erase(it->first.id);
        if (index + 1 != m_entries.size()) {
            m_entries[index] = std::move(m_entries.back());
            m_index[m_entries[index].first.id] = index;
        }
        m_entries.pop_back();
    }
    std::size_t erase(Symbol symbol)
    {
        auto it = find(symbol);
        if (it == end())
            return 0;
        erase(it);
        return 1;
    }

    void clear()
    {
        m_entries.clear();
        m_index.clear();
    }

private:
    std::vector<Entry> m_entries;
    std::unordered_map<std::uint64_t, std::size_t> m_index;
};

} // namespace layout
