#pragma once
// The edge drawn around a control: the window definitions give it, and the widgets draw it.
enum class Border { Sunken, ThinSunken, None };
