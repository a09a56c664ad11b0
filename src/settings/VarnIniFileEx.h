// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/VarnIniFileVcl.h"

// Form persistence that also knows the program's own input controls: the path edit, the
// labelled spin edit, the floating-point spin edit, the verbosity track bar and the file list,
// which comes back by the name of its selected file. The delayed spin edit is a spin edit to
// the base class already.
class TVarnIniFileEx : public TVarnIniFileVcl {
public:
    using TVarnIniFileVcl::TVarnIniFileVcl;

    bool IsSupported(TComponent* WinCtrl) const override;
    // Raises for a kind that no rule handles.
    bool WriteComp(TComponent* Comp) override;
    bool ReadComp(TComponent* Comp) override;
};
