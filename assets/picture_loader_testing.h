// The picture loader's test hook.
#pragma once

// Makes every texture upload fail as GLU does when memory runs out (true), or work again.
void FailTextureUploadsForTest(bool fail);
