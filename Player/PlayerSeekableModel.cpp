/*
 * Renders a seekable range as start-end text, each bound rounded to two decimals.
 */
#include "Player/PlayerSeekableModel.h"

#include <cstdio>

std::string PlayerSeekableModel::description() const
{
    char text[96];
    std::snprintf(text, sizeof text, "%.2lf-%.2lf", m_start, m_end);
    return text;
}
