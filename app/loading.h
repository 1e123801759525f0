// The loading sequence: everything the scene needs, prepared behind a progress bar.
#pragma once

// Starts, on a thread of its own, the part of the loading that needs no GL: the pictures
// decoded, the letters' outlines turned into geometry, the snowflake's arrays laid out. The host
// calls it before it asks its question, and LoadDemoScene takes each part when it needs it.
void PrepareDemoScene();
// Waits for the preparing thread and frees whatever it made that no LoadDemoScene took; for a
// host that ends before it loads. Harmless when nothing was prepared.
void DropDemoScenePreparation();
// Prepares everything the scene needs, drawing the bar as it goes, up to the first frame's
// state; the random source is seeded from the calendar clock. Starts no sound. Does the
// preparation's work itself when PrepareDemoScene did not run.
void LoadDemoScene();
// Releases what LoadDemoScene made in the GL: the scene font, the snowflake list and the
// textures (their slots back to 0); what is released already is left alone. The context must
// still be current.
void UnloadDemoScene();
// LoadDemoScene, then starts the sound system and the music; always true.
bool InitDemo();
