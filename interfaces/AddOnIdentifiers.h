// The identifiers of the editor's add-ons and of the modules the session
// object and the toolbar open editors of. Declared once here, so the side
// that offers an editor and the sides that open it agree byte for byte.
// Each is written as its eleven parts; its QUuid form is Guid2QUuid of it.
#pragma once

#include "interfaces/GuidConversion.h"
#include "interfaces/KGuid.h"

namespace AddOnIds {

// The part mixer add-on.
constexpr K_GUID LayerAddOn(0x17CD5AFA, 0x0E92, 0x8543, 0xB8, 0xA7, 0x2A, 0xEB, 0xEE, 0x9F, 0xDD, 0x63);
// The common-detail page add-on.
constexpr K_GUID CommonDetailAddOn(0xF2BC2D80, 0xC162, 0x744F, 0xB3, 0x24, 0x3A, 0xD8, 0xE1, 0xDF, 0x4A, 0x00);
// The part-detail pages add-on.
constexpr K_GUID PartDetailAddOn(0x0B2621DC, 0x3D30, 0x3C4B, 0xB6, 0xFE, 0x3F, 0xD9, 0x24, 0x56, 0x22, 0x5F);
// The dialogs add-on: toolbar, file actions, transfer and setup dialogs, lists.
constexpr K_GUID DialogsAddOn(0x5421CA1A, 0xFA5E, 0x5441, 0x8C, 0xF4, 0x10, 0xA8, 0xB1, 0xB8, 0x72, 0x0F);
// A voice library editor module; no add-on of this editor provides it.
constexpr K_GUID VoiceLibraryModule(0xC9C182C9, 0x7DDF, 0x6E45, 0x91, 0x47, 0xE7, 0xB6, 0x6A, 0x94, 0x17, 0x57);

inline QUuid quuid(const K_GUID &id) { return Guid2QUuid(id); }

} // namespace AddOnIds
