// Fetching the data folder in the browser (data_root_browser.cpp), for the web host's main.
#pragma once

// Puts each name ("data/1.jpg"), as the page fetched it before the program started, into the
// program's file system, where MakeDataPath finds it. One the page could not fetch is missing,
// and reading it fails as for a missing file.
void FetchDataFiles(const char* const* names, int count);
