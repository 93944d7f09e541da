/* Ids shared by the resource script and the code. */
#ifndef QUARN_RESOURCE_IDS_H
#define QUARN_RESOURCE_IDS_H

#define IDD_PROGRESS 103
#define IDD_CHOICE 104

#define IDC_MESSAGE_TEXT 1003
#define IDC_PROGRESS_BAR 1001
#define IDC_STATUS_TEXT 1002
#define IDC_DOWNLOAD 1004
#define IDC_LOCATE 1005

#define APPLICATION_ICON "MAINICO"
#define DIALOG_CLASS "MyDlgClass"

#endif
