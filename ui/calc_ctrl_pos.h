#pragma once

class QWidget;

// One coordinate of a control being re-anchored on a resize, in the parent's client pixels.
// The sizable pages record their controls' distances from the client edges once and, on every
// resize, compute each edge with this helper.
inline constexpr int kCtrlPosFromEdge = -1; // defaultValue - offset: keeps a distance from the right or bottom edge
inline constexpr int kCtrlPosFromBase = -2; // base + offset: the opposite edge of a coordinate computed before

// reference: kCtrlPosFromEdge, kCtrlPosFromBase, or the control id of a child of the parent,
// whose top (vertical) or left edge minus offset is the answer. A control the parent does not
// have gives defaultValue - offset, as an edge would.
int CalcCtrlPos(const QWidget &parent, bool vertical, int reference, int offset, int base, int defaultValue);
