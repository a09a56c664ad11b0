// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "stability/RunRecord.h"
#include "stability/RunTimeline.h"

#include <QString>

// Per core of `Record`, a heading and an inline SVG chart of its temperature and clock over the
// run, with its turns shaded and its findings marked; every chart on the same scales, so that
// the cores compare at a glance. A chart has no more points than it has pixels across: a long
// run's samples are averaged per pixel. Its texts are escaped for HTML.
QString RunChartsHtml(const TRunRecord& Record, const TRunTimeline& Timeline);
