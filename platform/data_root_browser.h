// Fetching the data folder in the browser (data_root_browser.cpp), for the web host's main.
#pragma once

// Fetches each name ("data/1.jpg"), relative to the page, into the program's file system, where
// MakeDataPath finds it; returns once all have arrived or failed. One that cannot be fetched is
// missing, and reading it fails as for a missing file.
void FetchDataFiles(const char* const* names, int count);
