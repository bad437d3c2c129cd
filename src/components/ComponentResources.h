#pragma once

// Registers the images of components.qrc. They are resources of a static
// library, which the linker keeps only when they are registered explicitly;
// every use of them calls this first. Registering twice is harmless.
void InitComponentResources();
