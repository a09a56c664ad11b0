// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

class TForm;

// The forms that the platform application owns. The first one created becomes the main form
// once its creation has finished; at program end they are destroyed, the last created first.
namespace ApplicationForms {

void Adopt(TForm* Form);
template <typename TFormClass> TFormClass* Create() {
    auto* form = new TFormClass();
    Adopt(form);
    return form;
}
// Every form of the program that exists now, owned by the application or not.
std::vector<TForm*> OpenForms();
void DestroyAll();

} // namespace ApplicationForms
