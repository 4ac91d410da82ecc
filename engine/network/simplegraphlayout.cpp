#include "network/simplegraphlayout.h"

#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "network/refusal.h"

#include <climits>
#include <new>

namespace {

// Number of cells of the triangle table for n nodes, in 64 bits.
std::size_t CellCount(int n) {
  if (n < 2) return 0;
  std::size_t m = static_cast<std::size_t>(n);
  return m * (m - 1) / 2;
}

// Screen arithmetic is done in 64 bits and held to the int range, so that
// huge sizes or spacings cannot overflow.
int Clamp(long long v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace

VYN_simpleGraphLayout::VYN_simpleGraphLayout(int count)
    : n(count > 0 ? count : 0),
      positions(static_cast<std::size_t>(n), std::make_pair(0, 0)),
      edges(CellCount(n), 0),
      inDegrees(static_cast<std::size_t>(n), 0) {}

int& VYN_simpleGraphLayout::Edge(int a, int b) {
  if (!IsPair(a, b)) {
    spare = 0;
    return spare;
  }
  if (a < b) std::swap(a, b);
  std::size_t hi = static_cast<std::size_t>(a);
  return edges[hi * (hi - 1) / 2 + static_cast<std::size_t>(b)];
}

int VYN_simpleGraphLayout::AddEdge(int from, int to) {
  if (!IsPair(from, to)) return VYN_OUT_OF_RANGE;
  int& cell = Edge(from, to);
  if (cell != 0) return 0;
  cell = 1;
  ++inDegrees[static_cast<std::size_t>(to)];
  return 1;
}

bool VYN_simpleGraphLayout::DoLayout() {
  if (n <= 0) return true;
  int placed = 0;
  for (int layer = 0; placed < n; ++layer) {
    // Nodes freed during this pass wait for the next one: the test reads the
    // in-degrees as they were at the start of the pass.
    std::vector<int> next = inDegrees;
    int position = 0;
    for (int i = 0; i < n; ++i) {
      if (inDegrees[static_cast<std::size_t>(i)] != 0) continue;
      positions[static_cast<std::size_t>(i)] = std::make_pair(layer, position++);
      next[static_cast<std::size_t>(i)] = -1;
      for (int j = 0; j < n; ++j) {
        if (j == i) continue;
        int& cell = Edge(i, j);
        if (cell == 0) continue;
        cell = 0;
        --next[static_cast<std::size_t>(j)];
      }
    }
    inDegrees = next;
    if (position == 0) return false;  // what is left lies on a cycle
    placed += position;
  }
  return true;
}

bool SimpleGraphLayout(int n, const std::vector<std::pair<int, int>>& edges,
                       std::vector<std::pair<int, int>>& positions) {
  int count = n > 0 ? n : 0;
  for (const std::pair<int, int>& e : edges) {
    if (e.first == e.second || e.first < 0 || e.second < 0 || e.first >= count ||
        e.second >= count) {
      return false;
    }
  }
  // The table has n(n-1)/2 cells; a graph too large for memory is refused.
  if (CellCount(count) > std::vector<int>().max_size()) return false;
  try {
    VYN_simpleGraphLayout layout(count);
    for (const std::pair<int, int>& e : edges) {
      if (layout.AddEdge(e.first, e.second) != 1) return false;
    }
    if (!layout.DoLayout()) return false;
    positions = layout.Positions();
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The network's own layout lives here with the layering it uses.
void VYN_network::SimpleGraphLayout(const VYN_SimpleGraphLayoutParams* params) {
  const VYN_SimpleGraphLayoutParams defaults;
  const VYN_SimpleGraphLayoutParams& p = params != nullptr ? *params : defaults;

  // Everything that needs memory comes before the first node moves: without
  // it the nodes stay where they were and the lack is logged.
  std::vector<int> handles;
  std::vector<std::pair<int, int>> places;
  try {
    // Nodes are numbered 0, 1, ... in handle order.
    for (int h = GetFirstNode(); h >= 0; h = GetNextNode(h)) handles.push_back(h);
    std::vector<int> number(static_cast<std::size_t>(capacity), -1);
    for (std::size_t i = 0; i < handles.size(); ++i) {
      number[static_cast<std::size_t>(handles[i])] = static_cast<int>(i);
    }
    std::vector<std::pair<int, int>> arcs;
    for (std::size_t i = 0; i < handles.size(); ++i) {
      const VYN_intArray& children = GetChildren(handles[i], VYN_ARC_NORMAL);
      for (int k = 0; k < children.NumItems(); ++k) {
        int child = children.Subscript(k);
        if (child < 0 || child >= capacity) continue;
        arcs.emplace_back(static_cast<int>(i), number[static_cast<std::size_t>(child)]);
      }
    }
    const int n = static_cast<int>(handles.size());
    places.assign(handles.size(), std::make_pair(0, 0));
    // The layering of ::SimpleGraphLayout, made here so that a lack of
    // memory is told from a graph that cannot be layered, which leaves every
    // node at (0, 0).
    if (CellCount(n) <= std::vector<int>().max_size()) {
      VYN_simpleGraphLayout layout(n);
      bool layered = true;
      for (const std::pair<int, int>& a : arcs) {
        if (layout.AddEdge(a.first, a.second) != 1) layered = false;
      }
      if (layered && layout.DoLayout()) places = layout.Positions();
    }
  } catch (const std::bad_alloc&) {
    VYN_RefuseOutOfMemory(this, "lay out the network", -1);
    return;
  }

  int width = 0;
  int height = 0;
  if (p.fixedSize) {
    width = p.width;
    height = p.height;
  } else {
    for (int h : handles) {
      const VYN_node* node = GetNode(h);
      if (node->Info() == nullptr) continue;
      const VYN_rectangle& r = node->Info()->screenInfo.position;
      if (r.width > width) width = r.width;
      if (r.height > height) height = r.height;
    }
  }
  long long x0 = width / 2 + 10;
  long long y0 = height / 2 + 10;
  long long factor = static_cast<long long>(p.spacing) + 100;
  // Held to the int range, so that the products below fit in 64 bits.
  long long stepX = Clamp(static_cast<long long>(width) * factor / 100);
  long long stepY = Clamp(static_cast<long long>(height) * factor / 100);

  for (std::size_t i = 0; i < handles.size(); ++i) {
    VYN_node* node = GetNode(handles[i]);
    if (node->Info() == nullptr) continue;
    VYN_rectangle& r = node->Info()->screenInfo.position;
    long long layer = places[i].first;
    long long position = places[i].second;
    if (p.swapAxes) {
      r.center_X = Clamp(position * stepX + x0);
      r.center_Y = Clamp(layer * stepY + y0);
    } else {
      r.center_X = Clamp(layer * stepX + x0);
      r.center_Y = Clamp(position * stepY + y0);
    }
    if (p.fixedSize) {
      r.width = p.width;
      r.height = p.height;
    }
  }
}
