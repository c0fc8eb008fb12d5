// The editor component's bundle: the folder lib/kelva21/RX12Editor.bundle of
// the build and install trees, whose Contents/Info.ini carries the identifier
// below. The host loads the component from it; the component and the
// parameter memory service find their resources, data folder and
// translations through it by this identifier (platform/KCFBundle.h).
//
// The build writes Info.ini from this header (data/CMakeLists.txt), so the
// two cannot drift apart.
#pragma once

constexpr char kEditorBundleIdentifier[] = "org.kelva-editor.rx12editor";
constexpr char kEditorBundleFolderName[] = "RX12Editor.bundle";
// The component's own library, relative to the bundle's top folder.
constexpr char kEditorComponentFile[] = "Contents/Linux/libkelva21_genericeditor.so";
