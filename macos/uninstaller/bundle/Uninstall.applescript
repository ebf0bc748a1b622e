-- The uninstaller's script: attached to the main interface, it asks the user to confirm, then
-- removes what the display software installed, with the administrator's rights the removal
-- needs, and tells how it ended.

property installedItems : {"/Library/Extensions/VextrelDisplay.kext", ¬
	"/Library/LaunchAgents/com.vextrel.display.agent.plist", ¬
	"/Library/Application Support/Vextrel"}

on clicked theObject
	if name of theObject is "uninstall" then
		uninstallSoftware(window of theObject)
	else if name of theObject is "cancel" then
		quit
	end if
end clicked

on uninstallSoftware(theWindow)
	set contents of text field "status" of theWindow to "Removing the display software..."
	set removeCommand to "rm -rf"
	repeat with anItem in installedItems
		set removeCommand to removeCommand & " " & quoted form of anItem
	end repeat
	try
		-- The extension must leave the kernel before its files go; an extension already
		-- unloaded makes kextunload fail, which is no reason to stop.
		do shell script "kextunload -b com.vextrel.display.kext || true; " & removeCommand ¬
			with administrator privileges
		set contents of text field "status" of theWindow to "The display software has been removed."
	on error errorText number errorNumber
		-- -128: the user cancelled the administrator's password dialog; nothing was removed.
		if errorNumber is -128 then
			set contents of text field "status" of theWindow to "Nothing was removed."
		else
			set contents of text field "status" of theWindow to "The removal failed: " & errorText
		end if
	end try
	set enabled of button "uninstall" of theWindow to false
	set title of button "cancel" of theWindow to "Quit"
end uninstallSoftware
