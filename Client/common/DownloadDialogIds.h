// Resource ids of the download window (DownloadDialog.rc), shared with the code that shows it.
#pragma once

#define IDD_DOWNLOAD_PROGRESS 768
#define IDS_DOWNLOAD_SLOW 769
#define IDC_DOWNLOAD_MESSAGE 254
#define IDC_DOWNLOAD_PROGRESS 255
