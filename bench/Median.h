#pragma once

#include <algorithm>
#include <vector>

namespace sigilo::bench {

// The middle of the figures of several runs.
inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace sigilo::bench
