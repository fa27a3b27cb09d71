// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrino

// The playback settings of one playlist in five grouped sections. Every control writes into the
// settings at once; the store's autosave keeps them. The form is its own and only scroll area: the
// wheel scrolls it, so do Page Up, Page Down, Home and End, and a control reached by Tab scrolls
// into view.
ScrollView {
    id: view

    required property PlaylistSettings settings

    // Starts the controls with their own state again from the stored settings; the sheet that
    // shows the form calls it each time it opens.
    function reload() {
        form.reload()
    }

    // Scrolls by `delta` pixels, within the content.
    function scrollBy(delta: real) {
        const flickable = view.contentItem as Flickable
        const bottom = Math.max(0, flickable.contentHeight - flickable.height)
        flickable.contentY = Math.max(0, Math.min(bottom, flickable.contentY + delta))
    }

    // Scrolls just far enough that `item`, a control of the form, is whole in view.
    function reveal(item: Item) {
        const flickable = view.contentItem as Flickable
        const area = item.mapToItem(flickable.contentItem, 0, 0, item.width, item.height)
        if (area.y < flickable.contentY)
            view.scrollBy(area.y - flickable.contentY - 8)
        else if (area.y + area.height > flickable.contentY + flickable.height)
            view.scrollBy(area.y + area.height - flickable.contentY - flickable.height + 8)
    }

    implicitWidth: 440
    implicitHeight: sections.implicitHeight + 32
    contentWidth: availableWidth
    contentHeight: sections.implicitHeight + 32
    focus: true
    activeFocusOnTab: true
    // A form taller than its place shows so at once, not only while it scrolls.
    ScrollBar.vertical.policy: contentHeight > availableHeight ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded

    Keys.onPressed: event => {
        const page = view.availableHeight - 40
        const steps = new Map([[Qt.Key_PageDown, page], [Qt.Key_PageUp, -page], [Qt.Key_Home, -view.contentHeight],
                               [Qt.Key_End, view.contentHeight], [Qt.Key_Down, 40], [Qt.Key_Up, -40]])
        event.accepted = steps.has(event.key) && event.modifiers === Qt.NoModifier
        if (event.accepted)
            view.scrollBy(steps.get(event.key))
    }

    Connections {
        target: view.Window.window
        function onActiveFocusItemChanged() {
            for (let item = view.Window.activeFocusItem; item; item = item.parent) {
                if (item === sections) {
                    view.reveal(view.Window.activeFocusItem)
                    return
                }
            }
        }
    }

    PlaylistSettingsForm {
        id: form
        objectName: "form"
        settings: view.settings
    }

    // A titled group of lines, as the sections of a grouped form.
    component Section: ColumnLayout {
        id: section

        required property string title
        default property alias lines: box.data

        Layout.fillWidth: true
        spacing: 6

        Label {
            id: header
            text: section.title
            textFormat: Text.PlainText
            font: AppFont.headline
            color: header.palette.placeholderText
            leftPadding: 4
        }
        Frame {
            Layout.fillWidth: true
            padding: 12

            ColumnLayout {
                id: box
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 10
            }
        }
    }

    // A line with a text on the left and a switch on the right.
    component ToggleLine: RowLayout {
        id: line

        required property string text
        required property string accessibleName
        property alias checked: toggle.checked
        property alias toggleName: toggle.objectName

        signal toggled(bool checked)

        Layout.fillWidth: true
        spacing: 12

        Label {
            Layout.fillWidth: true
            text: line.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        Switch {
            id: toggle
            Accessible.name: line.accessibleName
            onToggled: line.toggled(checked)
        }
    }

    // A value line ("Anzeigedauer … 5.0 s") over the slider it names.
    component SliderGroup: ColumnLayout {
        id: group

        required property string title
        required property string valueText
        required property string accessibleName
        property alias from: slider.from
        property alias to: slider.to
        property alias stepSize: slider.stepSize
        property alias value: slider.value
        property alias sliderName: slider.objectName
        property alias valueName: valueLabel.objectName

        signal moved(real value)

        Layout.fillWidth: true
        spacing: 8

        RowLayout {
            Layout.fillWidth: true

            Label {
                Layout.fillWidth: true
                text: group.title
                textFormat: Text.PlainText
            }
            Label {
                id: valueLabel
                text: group.valueText
                textFormat: Text.PlainText
                color: valueLabel.palette.placeholderText
            }
        }
        Slider {
            id: slider
            Layout.fillWidth: true
            snapMode: Slider.SnapAlways
            Accessible.name: group.accessibleName
            onMoved: group.moved(value)
        }
    }

    // A line with a text on the left and a choice of options on the right.
    component PickerLine: RowLayout {
        id: picker

        required property string text
        required property string accessibleName
        property alias options: box.model
        property alias currentIndex: box.currentIndex
        property alias boxName: box.objectName

        signal activated(int index)

        Layout.fillWidth: true
        spacing: 12

        Label {
            Layout.fillWidth: true
            text: picker.text
            textFormat: Text.PlainText
        }
        ComboBox {
            id: box
            Layout.preferredWidth: 200
            Accessible.name: picker.accessibleName
            onActivated: (index) => picker.activated(index)
        }
    }

    ColumnLayout {
        id: sections
        x: 16
        y: 16
        width: view.availableWidth - 32
        spacing: 18

        Section {
            title: "Fotos"

            SliderGroup {
                title: "Anzeigedauer"
                valueText: form.slideDurationText
                valueName: "slideDurationText"
                sliderName: "slideDurationSlider"
                accessibleName: form.slideDurationAccessibleName
                from: form.slideDurationMinimum
                to: form.slideDurationMaximum
                stepSize: form.slideDurationStep
                value: form.slideDuration
                onMoved: (value) => form.slideDuration = value
            }
            ToggleLine {
                text: "Ken-Burns-Effekt"
                accessibleName: "Ken-Burns-Effekt für Fotos"
                toggleName: "kenBurnsSwitch"
                checked: view.settings.kenBurnsEnabled
                onToggled: (checked) => view.settings.kenBurnsEnabled = checked
            }
            ToggleLine {
                text: "Nach Live Photo fortfahren (ohne Standbild)"
                accessibleName: "Nach dem Live-Photo-Video direkt zum nächsten Medium wechseln"
                toggleName: "skipLivePhotoStillSwitch"
                checked: view.settings.skipLivePhotoStill
                onToggled: (checked) => view.settings.skipLivePhotoStill = checked
            }
        }

        Section {
            title: "Videos"

            ToggleLine {
                text: "Maximale Videodauer"
                accessibleName: "Maximale Videodauer begrenzen"
                toggleName: "maxVideoDurationSwitch"
                checked: form.useMaxVideoDuration
                onToggled: (checked) => form.useMaxVideoDuration = checked
            }
            SliderGroup {
                objectName: "maxVideoDurationGroup"
                visible: form.useMaxVideoDuration
                title: "Max. Dauer"
                valueText: form.maxVideoDurationText
                valueName: "maxVideoDurationText"
                sliderName: "maxVideoDurationSlider"
                accessibleName: form.maxVideoDurationAccessibleName
                from: form.maxVideoDurationMinimum
                to: form.maxVideoDurationMaximum
                stepSize: form.maxVideoDurationStep
                value: form.maxVideoDurationValue
                onMoved: (value) => form.maxVideoDurationValue = value
            }
            ToggleLine {
                text: "Ton abspielen"
                accessibleName: "Video-Ton abspielen"
                toggleName: "soundSwitch"
                checked: form.playSound
                onToggled: (checked) => form.playSound = checked
            }
        }

        Section {
            title: "Übergang"

            PickerLine {
                text: "Effekt"
                accessibleName: "Übergangseffekt"
                boxName: "transitionPicker"
                options: form.transitionOptions
                currentIndex: form.transitionIndex
                onActivated: (index) => form.transitionIndex = index
            }
        }

        Section {
            title: "Reiseinformationen"

            ToggleLine {
                text: "Reiseinformationen einblenden"
                accessibleName: "Reiseinformationen zwischen entfernten Fotos einblenden"
                toggleName: "travelInfoSwitch"
                checked: view.settings.travelInfoEnabled
                onToggled: (checked) => view.settings.travelInfoEnabled = checked
            }
            ColumnLayout {
                objectName: "travelInfoGroup"
                Layout.fillWidth: true
                visible: view.settings.travelInfoEnabled
                spacing: 8

                SliderGroup {
                    title: "Mindestentfernung"
                    valueText: form.travelInfoThresholdText
                    valueName: "travelInfoThresholdText"
                    sliderName: "travelInfoThresholdSlider"
                    accessibleName: form.travelInfoThresholdAccessibleName
                    from: form.travelInfoThresholdMinimum
                    to: form.travelInfoThresholdMaximum
                    stepSize: form.travelInfoThresholdStep
                    value: form.travelInfoThresholdKm
                    onMoved: (value) => form.travelInfoThresholdKm = value
                }
                Label {
                    objectName: "travelInfoExplanation"
                    Layout.fillWidth: true
                    text: form.travelInfoExplanation
                    textFormat: Text.PlainText
                    font: AppFont.caption
                    color: view.palette.placeholderText
                    wrapMode: Text.Wrap
                }
            }
        }

        Section {
            title: "Wiedergabe"

            ToggleLine {
                text: "Zufallswiedergabe"
                accessibleName: "Zufallswiedergabe"
                toggleName: "shuffleSwitch"
                checked: view.settings.isShuffleEnabled
                onToggled: (checked) => view.settings.isShuffleEnabled = checked
            }
            PickerLine {
                text: "Wiederholung"
                accessibleName: "Wiederholungsmodus"
                boxName: "repeatPicker"
                options: form.repeatOptions
                currentIndex: form.repeatIndex
                onActivated: (index) => form.repeatIndex = index
            }
        }
    }
}
