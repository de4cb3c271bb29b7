// SPDX-License-Identifier: GPL-3.0-or-later
// The optimal embedding simulator's bound, against which the trellis code's loss is measured:
// changing element j with probability p_j = 1 / (1 + exp(lambda * cost_j)) carries sum h(p_j)
// bits at expected cost sum p_j cost_j.
#pragma once

#include <cmath>
#include <vector>

namespace velmoor::adaptive {

struct SimulatorBound {
  double bits = 0, cost = 0;
};

inline SimulatorBound simulatorBoundAt(const std::vector<float>& costs, double lambda) {
  SimulatorBound b;
  for (float rho : costs) {
    const double p = 1.0 / (1.0 + std::exp(lambda * rho));
    if (p > 0 && p < 1) b.bits -= p * std::log2(p) + (1 - p) * std::log2(1 - p);
    b.cost += p * rho;
  }
  return b;
}

// The most bits any embedding could carry at this expected cost.
inline double boundBitsAtCost(const std::vector<float>& costs, double cost) {
  double low = 0, high = 1e3;
  for (int k = 0; k < 60; ++k) {
    const double mid = (low + high) / 2;
    (simulatorBoundAt(costs, mid).cost > cost ? low : high) = mid;
  }
  return simulatorBoundAt(costs, (low + high) / 2).bits;
}

// Coding loss: the share of the payload the bound would carry at the code's cost that the code
// does not.
inline double codingLoss(const std::vector<float>& costs, double messageBits, double changeCost) {
  return 1.0 - messageBits / boundBitsAtCost(costs, changeCost);
}

}  // namespace velmoor::adaptive
