<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>TPreviewPane</name>
    <message>
        <source>预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>播放</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>时间:</source>
        <translation>Time:</translation>
    </message>
    <message>
        <source>长度:</source>
        <translation>Length:</translation>
    </message>
</context>
<context>
    <name>SessionSeams</name>
    <message>
        <source>没有系统总线 (D-Bus)。</source>
        <translation>No system bus (D-Bus).</translation>
    </message>
</context>
<context>
    <name>TSourceFilters</name>
    <message>
        <source>所有支持的视频格式</source>
        <translation>All supported video formats</translation>
    </message>
    <message>
        <source>所有支持的音频格式</source>
        <translation>All supported audio formats</translation>
    </message>
    <message>
        <source>AVI 文件 (*.avi)</source>
        <translation>AVI files (*.avi)</translation>
    </message>
    <message>
        <source>MPEG4 文件 (*.mp4)</source>
        <translation>MPEG4 files (*.mp4)</translation>
    </message>
    <message>
        <source>MPEG 文件 (*.mpg,*.mpeg)</source>
        <translation>MPEG files (*.mpg,*.mpeg)</translation>
    </message>
    <message>
        <source>3GP 文件 (*.3gp,*.3g2)</source>
        <translation>3GP files (*.3gp,*.3g2)</translation>
    </message>
    <message>
        <source>Itunes 视频文件 (*.m4v)</source>
        <translation>iTunes video files (*.m4v)</translation>
    </message>
    <message>
        <source>Windows媒体文件 (*.wmv,*.asf)</source>
        <translation>Windows Media files (*.wmv,*.asf)</translation>
    </message>
    <message>
        <source>Real 媒体文件 (*.rm,*.rmvb)</source>
        <translation>Real Media files (*.rm,*.rmvb)</translation>
    </message>
    <message>
        <source>VCD光盘文件 (*.dat)</source>
        <translation>VCD disc files (*.dat)</translation>
    </message>
    <message>
        <source>Quick Time 文件 (*.mov)</source>
        <translation>QuickTime files (*.mov)</translation>
    </message>
    <message>
        <source>Flash 视频文件 (*.flv)</source>
        <translation>Flash video files (*.flv)</translation>
    </message>
    <message>
        <source>Matroska 视频文件 (*.mkv)</source>
        <translation>Matroska video files (*.mkv)</translation>
    </message>
    <message>
        <source>MJPEG 视频文件 (*.mjpg,*.mjpeg)</source>
        <translation>MJPEG video files (*.mjpg,*.mjpeg)</translation>
    </message>
    <message>
        <source>GIF动画文件 (*.gif)</source>
        <translation>GIF animation files (*.gif)</translation>
    </message>
    <message>
        <source>H.264/MPEG4 AVC 视频文件 (*.mts,*.m2ts)</source>
        <translation>H.264/MPEG4 AVC video files (*.mts,*.m2ts)</translation>
    </message>
    <message>
        <source>DVD视频文件 (*.vob)</source>
        <translation>DVD video files (*.vob)</translation>
    </message>
    <message>
        <source>MPEG-1 视频文件 (*.mpv)</source>
        <translation>MPEG-1 video files (*.mpv)</translation>
    </message>
    <message>
        <source>视频传输文件 (*.ts)</source>
        <translation>Video transport stream files (*.ts)</translation>
    </message>
    <message>
        <source>TP 视频文件 (*.tp)</source>
        <translation>TP video files (*.tp)</translation>
    </message>
    <message>
        <source>Maceomeida Flash 文件 (*.swf)</source>
        <translation>Macromedia Flash files (*.swf)</translation>
    </message>
    <message>
        <source>MP3 音频文件 (*.mp3)</source>
        <translation>MP3 audio files (*.mp3)</translation>
    </message>
    <message>
        <source>高级音频编码文件 (*.aac)</source>
        <translation>Advanced Audio Coding files (*.aac)</translation>
    </message>
    <message>
        <source>Monkey&apos;s Audio 文件 (*.ape)</source>
        <translation>Monkey&apos;s Audio files (*.ape)</translation>
    </message>
    <message>
        <source>Ogg Vorbis Audio 文件 (*.ogg)</source>
        <translation>Ogg Vorbis audio files (*.ogg)</translation>
    </message>
    <message>
        <source>Windows Media 音频文件 (*.wma)</source>
        <translation>Windows Media audio files (*.wma)</translation>
    </message>
    <message>
        <source>MusePack 音频文件(*.mpc)</source>
        <translation>Musepack audio files (*.mpc)</translation>
    </message>
    <message>
        <source>MPEG 音频文件(*.mpa)</source>
        <translation>MPEG audio files (*.mpa)</translation>
    </message>
    <message>
        <source>Matroska 音频文件 (*.mka)</source>
        <translation>Matroska audio files (*.mka)</translation>
    </message>
    <message>
        <source>DTS 音频文件 (*.dts)</source>
        <translation>DTS audio files (*.dts)</translation>
    </message>
    <message>
        <source>Audio Codec 3 文件 (*.ac3)</source>
        <translation>Audio Codec 3 files (*.ac3)</translation>
    </message>
    <message>
        <source>Real 音频文件 (*.ra,*.ram)</source>
        <translation>Real audio files (*.ra,*.ram)</translation>
    </message>
    <message>
        <source>MPEG Layer II Compressed 音频文件 (*.mp2)</source>
        <translation>MPEG Layer II compressed audio files (*.mp2)</translation>
    </message>
    <message>
        <source>所有文件 (*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
    <message>
        <source>所有媒体文件</source>
        <translation>All media files</translation>
    </message>
    <message>
        <source>WebM 视频文件 (*.webm)</source>
        <translation>WebM video files (*.webm)</translation>
    </message>
    <message>
        <source>Ogg 视频文件 (*.ogv,*.ogm)</source>
        <translation>Ogg video files (*.ogv,*.ogm)</translation>
    </message>
    <message>
        <source>M4A 音频文件 (*.m4a,*.m4b)</source>
        <translation>M4A audio files (*.m4a,*.m4b)</translation>
    </message>
    <message>
        <source>FLAC 无损音频文件 (*.flac)</source>
        <translation>FLAC lossless audio files (*.flac)</translation>
    </message>
    <message>
        <source>Opus 音频文件 (*.opus)</source>
        <translation>Opus audio files (*.opus)</translation>
    </message>
    <message>
        <source>WAV 音频文件 (*.wav,*.w64)</source>
        <translation>WAV audio files (*.wav,*.w64)</translation>
    </message>
    <message>
        <source>AIFF 音频文件 (*.aif,*.aiff)</source>
        <translation>AIFF audio files (*.aif,*.aiff)</translation>
    </message>
    <message>
        <source>Ogg 音频文件 (*.oga,*.ogg,*.spx)</source>
        <translation>Ogg audio files (*.oga,*.ogg,*.spx)</translation>
    </message>
</context>
<context>
    <name>TfmDirectory</name>
    <message>
        <source>浏览</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>请选择一个输出目录:</source>
        <translation>Please select an output folder:</translation>
    </message>
    <message>
        <source>新建文件夹</source>
        <translation>New Folder</translation>
    </message>
    <message>
        <source>是</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>TfrmAbout</name>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <source>许可证:GPL-2.0 或更高版本</source>
        <translation>Licence: GPL-2.0 or later</translation>
    </message>
    <message>
        <source>好(&amp;O)</source>
        <translation>&amp;OK</translation>
    </message>
</context>
<context>
    <name>TfrmCrop</name>
    <message>
        <source>剪辑</source>
        <translation>Crop</translation>
    </message>
    <message>
        <source>时间:</source>
        <translation>Time:</translation>
    </message>
    <message>
        <source>上</source>
        <translation>Top</translation>
    </message>
    <message>
        <source>下</source>
        <translation>Bottom</translation>
    </message>
    <message>
        <source>左</source>
        <translation>Left</translation>
    </message>
    <message>
        <source>右</source>
        <translation>Right</translation>
    </message>
    <message>
        <source>重置</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>源文件:</source>
        <translation>Source file:</translation>
    </message>
    <message>
        <source>长度:</source>
        <translation>Length:</translation>
    </message>
    <message>
        <source>默认(&amp;D)</source>
        <translation>&amp;Default</translation>
    </message>
    <message>
        <source>是</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>TfrmFileInfo</name>
    <message>
        <source>文件信息</source>
        <translation>File Information</translation>
    </message>
    <message>
        <source>文件名:</source>
        <translation>File name:</translation>
    </message>
    <message>
        <source>有效期:</source>
        <translation>Duration:</translation>
    </message>
    <message>
        <source>视频 </source>
        <translation>Video </translation>
    </message>
    <message>
        <source>格式:</source>
        <translation>Format:</translation>
    </message>
    <message>
        <source>分辨率:</source>
        <translation>Resolution:</translation>
    </message>
    <message>
        <source>比特率:</source>
        <translation>Bit rate:</translation>
    </message>
    <message>
        <source>帧速率:</source>
        <translation>Frame rate:</translation>
    </message>
    <message>
        <source>总框架:</source>
        <translation>Total frames:</translation>
    </message>
    <message>
        <source>音频</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>采样速率:</source>
        <translation>Sample rate:</translation>
    </message>
    <message>
        <source>频率:</source>
        <translation>Channels:</translation>
    </message>
    <message>
        <source>好(&amp;O)</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>容器:</source>
        <translation>Container:</translation>
    </message>
    <message>
        <source>全部流</source>
        <translation>All streams</translation>
    </message>
    <message>
        <source>#</source>
        <translation>#</translation>
    </message>
</context>
<context>
    <name>TfrmMain</name>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>添加(&amp;A)</source>
        <translation>&amp;Add</translation>
    </message>
    <message>
        <source>删除(&amp;R)</source>
        <translation>&amp;Remove</translation>
    </message>
    <message>
        <source>清除(&amp;C)</source>
        <translation>&amp;Clear</translation>
    </message>
    <message>
        <source>设置(&amp;G)</source>
        <translation>Settin&amp;gs</translation>
    </message>
    <message>
        <source>开始(&amp;S)</source>
        <translation>&amp;Start</translation>
    </message>
    <message>
        <source>退出(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>输出格式(&amp;M):</source>
        <translation>Output for&amp;mat:</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>输出目录(&amp;D):</source>
        <translation>Output fol&amp;der:</translation>
    </message>
    <message>
        <source>浏览</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>文件(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>编辑(&amp;E)</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>工具(&amp;T)</source>
        <translation>&amp;Tools</translation>
    </message>
    <message>
        <source>风格(&amp;S)</source>
        <translation>&amp;Style</translation>
    </message>
    <message>
        <source>帮助(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>设置(&amp;T)</source>
        <translation>Se&amp;ttings</translation>
    </message>
    <message>
        <source>剪辑(&amp;C)</source>
        <translation>&amp;Crop</translation>
    </message>
    <message>
        <source>修剪(&amp;T)</source>
        <translation>&amp;Trim</translation>
    </message>
    <message>
        <source>水印(&amp;W)</source>
        <translation>&amp;Watermark</translation>
    </message>
    <message>
        <source>检查所有(&amp;A)</source>
        <translation>Check &amp;All</translation>
    </message>
    <message>
        <source>全部取消(&amp;U)</source>
        <translation>&amp;Uncheck All</translation>
    </message>
    <message>
        <source>逆向检查(&amp;R)</source>
        <translation>&amp;Reverse Checks</translation>
    </message>
    <message>
        <source>检查(&amp;H)</source>
        <translation>C&amp;heck</translation>
    </message>
    <message>
        <source>取消(&amp;N)</source>
        <translation>U&amp;ncheck</translation>
    </message>
    <message>
        <source>选项(&amp;P)</source>
        <translation>&amp;Preferences</translation>
    </message>
    <message>
        <source>默认</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>格雷</source>
        <translation>Grey</translation>
    </message>
    <message>
        <source>橙色</source>
        <translation>Orange</translation>
    </message>
    <message>
        <source>紫色</source>
        <translation>Purple</translation>
    </message>
    <message>
        <source>红</source>
        <translation>Red</translation>
    </message>
    <message>
        <source>绿色</source>
        <translation>Green</translation>
    </message>
    <message>
        <source>淡蓝色</source>
        <translation>Light Blue</translation>
    </message>
    <message>
        <source>网站(&amp;W)</source>
        <translation>&amp;Web Site</translation>
    </message>
    <message>
        <source>支持和联系(&amp;S)</source>
        <translation>&amp;Support and Contact</translation>
    </message>
    <message>
        <source>关于(&amp;A)</source>
        <translation>&amp;About</translation>
    </message>
</context>
<context>
    <name>TfrmPreference</name>
    <message>
        <source>选项</source>
        <translation>Preferences</translation>
    </message>
    <message>
        <source>快照</source>
        <translation>Snapshots</translation>
    </message>
    <message>
        <source>快照文件夹:</source>
        <translation>Snapshot folder:</translation>
    </message>
    <message>
        <source>浏览(&amp;B)</source>
        <translation>&amp;Browse</translation>
    </message>
    <message>
        <source>&amp;打开(O)</source>
        <translation>&amp;Open</translation>
    </message>
    <message>
        <source>快照尺寸:</source>
        <translation>Snapshot size:</translation>
    </message>
    <message>
        <source>小尺寸</source>
        <translation>Small size</translation>
    </message>
    <message>
        <source>全尺寸</source>
        <translation>Full size</translation>
    </message>
    <message>
        <source>快照格式:</source>
        <translation>Snapshot format:</translation>
    </message>
    <message>
        <source>JPG压缩质量:</source>
        <translation>JPG quality:</translation>
    </message>
    <message>
        <source>(较高值,图像质量越好。 )</source>
        <translation>(The higher the value, the better the picture.)</translation>
    </message>
    <message>
        <source>工作重点</source>
        <translation>Priority</translation>
    </message>
    <message>
        <source>默认(&amp;D)</source>
        <translation>&amp;Default</translation>
    </message>
    <message>
        <source>好(&amp;O)</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>取消(&amp;C)</source>
        <translation>&amp;Cancel</translation>
    </message>
</context>
<context>
    <name>TfrmProgress</name>
    <message>
        <source>进度</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>当前时间:</source>
        <translation>Current time:</translation>
    </message>
    <message>
        <source>长度:</source>
        <translation>Length:</translation>
    </message>
    <message>
        <source>文件大小:</source>
        <translation>File size:</translation>
    </message>
    <message>
        <source>进展:</source>
        <translation>Progress:</translation>
    </message>
    <message>
        <source>输出文件:</source>
        <translation>Output file:</translation>
    </message>
    <message>
        <source>速度:</source>
        <translation>Speed:</translation>
    </message>
    <message>
        <source>剩余时间:</source>
        <translation>Time left:</translation>
    </message>
    <message>
        <source>转换完成后关闭电脑</source>
        <translation>Power off the computer when done</translation>
    </message>
    <message>
        <source>打开转换后的输出文件夹</source>
        <translation>Open the output folder when done</translation>
    </message>
    <message>
        <source>保存快照图片</source>
        <translation>Save a snapshot</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>恢复</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>TfrmSettings</name>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>输出格式:</source>
        <translation>Output format:</translation>
    </message>
    <message>
        <source>视频选项</source>
        <translation>Video options</translation>
    </message>
    <message>
        <source>分辨率:</source>
        <translation>Resolution:</translation>
    </message>
    <message>
        <source>编码器:</source>
        <translation>Encoder:</translation>
    </message>
    <message>
        <source>比特率:</source>
        <translation>Bit rate:</translation>
    </message>
    <message>
        <source>帧率:</source>
        <translation>Frame rate:</translation>
    </message>
    <message>
        <source>音频选项</source>
        <translation>Audio options</translation>
    </message>
    <message>
        <source>采样速率:</source>
        <translation>Sample rate:</translation>
    </message>
    <message>
        <source>频率:</source>
        <translation>Channels:</translation>
    </message>
    <message>
        <source>音量:</source>
        <translation>Volume:</translation>
    </message>
    <message>
        <source>默认(&amp;D)</source>
        <translation>&amp;Default</translation>
    </message>
    <message>
        <source>好(&amp;O)</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>取消(&amp;C)</source>
        <translation>&amp;Cancel</translation>
    </message>
</context>
<context>
    <name>TfrmTrim</name>
    <message>
        <source>修剪</source>
        <translation>Trim</translation>
    </message>
    <message>
        <source>时间:</source>
        <translation>Time:</translation>
    </message>
    <message>
        <source>长度:</source>
        <translation>Length:</translation>
    </message>
    <message>
        <source>设置开始时间:</source>
        <translation>Start time:</translation>
    </message>
    <message>
        <source>设置结束时间:</source>
        <translation>End time:</translation>
    </message>
    <message>
        <source>修剪长度:</source>
        <translation>Trim length:</translation>
    </message>
    <message>
        <source>重置(&amp;R)</source>
        <translation>&amp;Reset</translation>
    </message>
    <message>
        <source>来源名称:</source>
        <translation>Source name:</translation>
    </message>
    <message>
        <source>默认(&amp;D)</source>
        <translation>&amp;Default</translation>
    </message>
    <message>
        <source>是</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>TfrmWaterMark</name>
    <message>
        <source>水印</source>
        <translation>Watermark</translation>
    </message>
    <message>
        <source>源文件:</source>
        <translation>Source file:</translation>
    </message>
    <message>
        <source>添加文字:</source>
        <translation>Add text:</translation>
    </message>
    <message>
        <source>添加文字</source>
        <translation>Add text</translation>
    </message>
    <message>
        <source>文字:</source>
        <translation>Text:</translation>
    </message>
    <message>
        <source>位置 X:</source>
        <translation>Position X:</translation>
    </message>
    <message>
        <source>视频宽度必须大于0</source>
        <translation>The video width must be greater than 0</translation>
    </message>
    <message>
        <source>位置 Y:</source>
        <translation>Position Y:</translation>
    </message>
    <message>
        <source>视频高度必须大于0</source>
        <translation>The video height must be greater than 0</translation>
    </message>
    <message>
        <source>文字滚动</source>
        <translation>Scrolling text</translation>
    </message>
    <message>
        <source>添加图片:</source>
        <translation>Add picture:</translation>
    </message>
    <message>
        <source>添加图片</source>
        <translation>Add picture</translation>
    </message>
    <message>
        <source>图像:</source>
        <translation>Image:</translation>
    </message>
    <message>
        <source>浏览(&amp;B)</source>
        <translation>&amp;Browse</translation>
    </message>
    <message>
        <source>图像跳动</source>
        <translation>Moving picture</translation>
    </message>
    <message>
        <source>添加图像水印:</source>
        <translation>Add image watermark:</translation>
    </message>
    <message>
        <source>添加图像水印</source>
        <translation>Add image watermark</translation>
    </message>
    <message>
        <source>浏览(&amp;R)</source>
        <translation>B&amp;rowse</translation>
    </message>
    <message>
        <source>默认(&amp;D)</source>
        <translation>&amp;Default</translation>
    </message>
    <message>
        <source>好(&amp;O)</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>取消(&amp;C)</source>
        <translation>&amp;Cancel</translation>
    </message>
</context>
<context>
    <name>marvo::TBatchController</name>
    <message>
        <source>未转换</source>
        <translation>Not reached</translation>
    </message>
    <message>
        <source>正在停止…</source>
        <translation>Stopping…</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>%1 是文件夹，不是媒体文件。</source>
        <translation>%1 is a folder, not a media file.</translation>
    </message>
    <message>
        <source>找不到源文件:%1</source>
        <translation>The source file is gone: %1</translation>
    </message>
    <message>
        <source>无法打开源文件:%1
%2</source>
        <translation>Cannot open the source file: %1
%2</translation>
    </message>
    <message>
        <source>无法在输出目录中建立输出文件:%1</source>
        <translation>No output file can be made in the output folder: %1</translation>
    </message>
    <message>
        <source>输出格式的设置中有错误的值:%1</source>
        <translation>The profile's settings hold a bad value: %1</translation>
    </message>
    <message>
        <source>%1 没有声音，无法转换为只含声音的文件。</source>
        <translation>%1 has no sound to convert into a sound-only file.</translation>
    </message>
    <message>
        <source>无法转换 %1:
%2</source>
        <translation>Cannot convert %1:
%2</translation>
    </message>
    <message>
        <source>转换完成。</source>
        <translation>The conversion is done.</translation>
    </message>
    <message>
        <source>转换完成: %1 个文件成功, %2 个文件失败。</source>
        <translation>The conversion is done: %1 files converted, %2 failed.</translation>
    </message>
    <message>
        <source>无法关闭电脑:%1</source>
        <translation>The computer cannot be powered off: %1</translation>
    </message>
    <message>
        <source>正在转换。要停止转换并退出吗？</source>
        <translation>A conversion is running. Stop it and quit?</translation>
    </message>
    <message>
        <source>上次的转换没有完成。要把还没有转换的 %1 个文件放回列表吗？</source>
        <translation>The last conversion did not finish. Put the %1 files not yet converted back into the list?</translation>
    </message>
</context>
<context>
    <name>marvo::TQueueCommands</name>
    <message>
        <source>打开队列(&amp;O)...</source>
        <translation>&amp;Open queue...</translation>
    </message>
    <message>
        <source>保存队列(&amp;Q)...</source>
        <translation>Save &amp;queue...</translation>
    </message>
    <message>
        <source>队列文件 (*%1)</source>
        <translation>Queue files (*%1)</translation>
    </message>
    <message>
        <source>所有文件 (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>没有勾选的文件。队列只保存勾选的文件。</source>
        <translation>No file is checked. A queue keeps the checked files only.</translation>
    </message>
    <message>
        <source>队列</source>
        <translation>queue</translation>
    </message>
    <message>
        <source>无法保存队列文件。
%1</source>
        <translation>The queue file cannot be saved.
%1</translation>
    </message>
    <message>
        <source>无法打开队列文件。
%1</source>
        <translation>The queue file cannot be opened.
%1</translation>
    </message>
    <message>
        <source>这个队列使用只有 marvoconv 才有的选项(无输出格式、引擎选项、扩展名或两遍编码)。请用 marvoconv --queue 转换它。</source>
        <translation>This queue uses options only marvoconv has (no profile, engine options, an extension or two passes). Convert it with marvoconv --queue.</translation>
    </message>
    <message>
        <source>无法保存设置。
%1</source>
        <translation>The settings cannot be saved.
%1</translation>
    </message>
    <message>
        <source>队列中的这些文件找不到,其余的已加入列表:
%1</source>
        <translation>These files of the queue cannot be found; the others were added to the list:
%1</translation>
    </message>
    <message>
        <source>队列中的这些不是普通文件(例如命名管道或设备),未加入列表:
%1</source>
        <translation>These items of the queue are not regular files (a named pipe or a device, for example) and were not added to the list:
%1</translation>
    </message>
</context>
<context>
    <name>marvo::TSourceListModel</name>
    <message>
        <source>来源</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>长度</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>修剪长度</source>
        <translation>Trimmed</translation>
    </message>
    <message>
        <source>目标文件</source>
        <translation>Target File</translation>
    </message>
    <message>
        <source>进度</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>文件夹</source>
        <translation>Folder</translation>
    </message>
</context>
<context>
    <name>marvo::TfmDirectory</name>
    <message>
        <source>此目录所在的文件系统是只读的，无法写入。请选择其他目录。</source>
        <translation>This folder is on a read-only file system and cannot be written to. Please select another folder.</translation>
    </message>
    <message>
        <source>Output folder cannot be located in CD-ROM.Please select another folder.</source>
        <translation>Output folder cannot be located in CD-ROM.Please select another folder.</translation>
    </message>
    <message>
        <source>系统目录不能用作输出目录，请选择其他目录。</source>
        <translation>A system folder cannot hold output files. Please select another folder.</translation>
    </message>
    <message>
        <source>此目录是只读的，无法在其中创建文件。请选择其他目录。</source>
        <translation>This folder is read-only: files cannot be created in it. Please select another folder.</translation>
    </message>
    <message>
        <source>新建文件夹</source>
        <translation>New Folder</translation>
    </message>
    <message>
        <source>无法创建文件夹:%1</source>
        <translation>The folder cannot be created: %1</translation>
    </message>
    <message>
        <source>请选择一个目录。</source>
        <translation>Please select a folder.</translation>
    </message>
</context>
<context>
    <name>marvo::TfrmAbout</name>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
</context>
<context>
    <name>marvo::TfrmCrop</name>
    <message>
        <source>信箱</source>
        <translation>Letterbox</translation>
    </message>
    <message>
        <source>居中</source>
        <translation>Centre</translation>
    </message>
    <message>
        <source>全屏</source>
        <translation>Full screen</translation>
    </message>
    <message>
        <source>保持原始</source>
        <translation>Original size</translation>
    </message>
    <message>
        <source>视频流没有图像尺寸。</source>
        <translation>The video stream has no picture size.</translation>
    </message>
    <message>
        <source>无法打开文件:%1</source>
        <translation>Cannot open the file: %1</translation>
    </message>
    <message>
        <source>这些边距不会留下任何图像。</source>
        <translation>These margins would leave no picture.</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>查找画面四周的黑边,并填入边距</source>
        <translation>Find the black bars around the picture and fill in the margins</translation>
    </message>
    <message>
        <source>正在查找...</source>
        <translation>Finding...</translation>
    </message>
    <message>
        <source>无法查找黑边:%1</source>
        <translation>Cannot look for black bars: %1</translation>
    </message>
    <message>
        <source>没有找到黑边。</source>
        <translation>No black bars were found.</translation>
    </message>
</context>
<context>
    <name>marvo::TfrmFileInfo</name>
    <message>
        <source>%1 (平均)</source>
        <translation>%1 (average)</translation>
    </message>
    <message>
        <source>未知</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>无法打开文件:%1</source>
        <translation>Cannot open the file: %1</translation>
    </message>
    <message>
        <source>视频</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>封面</source>
        <translation>Cover</translation>
    </message>
    <message>
        <source>字幕</source>
        <translation>Subtitles</translation>
    </message>
    <message>
        <source>其他</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Kind</translation>
    </message>
    <message>
        <source>编码</source>
        <translation>Codec</translation>
    </message>
    <message>
        <source>画面</source>
        <translation>Picture</translation>
    </message>
    <message>
        <source>速率</source>
        <translation>Rate</translation>
    </message>
    <message>
        <source>比特率</source>
        <translation>Bit rate</translation>
    </message>
    <message>
        <source>语言和标题</source>
        <translation>Language and title</translation>
    </message>
    <message>
        <source>%1 (封面)</source>
        <translation>%1 (cover)</translation>
    </message>
    <message>
        <source>音频</source>
        <translation>Audio</translation>
    </message>
</context>
<context>
    <name>marvo::TfrmMain</name>
    <message>
        <source>无法打开 %1:没有可以打开它的程序。</source>
        <translation>Cannot open %1: there is no program to open it.</translation>
    </message>
    <message>
        <source>找不到使用手册:%1。</source>
        <translation>The manual cannot be found: %1.</translation>
    </message>
    <message>
        <source>要从列表中移除全部 %1 个文件吗？</source>
        <translation>Remove all %1 files from the list?</translation>
    </message>
    <message numerus="yes">
        <source>文件夹中有 %n 个文件不是可以打开的媒体文件，已跳过。</source>
        <translation>
            <numerusform>%n file in the folders is not a media file that can be opened and was skipped.</numerusform>
            <numerusform>%n files in the folders are not media files that can be opened and were skipped.</numerusform>
        </translation>
    </message>
    <message>
        <source>以下文件不存在:</source>
        <translation>These files do not exist:</translation>
    </message>
    <message>
        <source>以下不是普通文件(例如命名管道或设备)，未添加到列表:</source>
        <translation>These are not regular files (a named pipe or a device, for example) and were not added to the list:</translation>
    </message>
    <message>
        <source>剪辑(&amp;C)</source>
        <translation>&amp;Crop</translation>
    </message>
    <message>
        <source>修剪(&amp;T)</source>
        <translation>&amp;Trim</translation>
    </message>
    <message>
        <source>水印(&amp;W)</source>
        <translation>&amp;Watermark</translation>
    </message>
    <message>
        <source>视频信息</source>
        <translation>Video Information</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>设置文件已损坏:%1。它已另存为 %2，将使用默认设置。</source>
        <translation>The settings file %1 is damaged. It was kept as %2; the default settings are used.</translation>
    </message>
    <message>
        <source>找不到输出格式文件:%1。输出格式将使用默认设置。</source>
        <translation>The output format file %1 cannot be found. The output formats use their default settings.</translation>
    </message>
    <message>
        <source>无法创建输出目录:%1.It will create default directory %2!</source>
        <translation>Cannot create the output folder %1. It will create default directory %2!</translation>
    </message>
    <message>
        <source>无法创建输出目录:%1。请用“浏览”选择其他输出目录。</source>
        <translation>Cannot create the output folder %1. Please use &quot;Browse&quot; to select another output folder.</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>以下文件无法作为媒体文件打开，未添加到列表:</source>
        <translation>These files cannot be opened as media files and were not added to the list:</translation>
    </message>
    <message>
        <source>输出目录还不存在:%1</source>
        <translation>The output folder does not exist yet: %1</translation>
    </message>
    <message>
        <source>监视文件夹(&amp;W)...</source>
        <translation>&amp;Watch folder...</translation>
    </message>
    <message>
        <source>停止监视</source>
        <translation>Stop watching</translation>
    </message>
    <message>
        <source>停止监视(&amp;W)</source>
        <translation>Stop &amp;watching</translation>
    </message>
    <message>
        <source>已转换 %1 -&gt; %2</source>
        <translation>Converted %1 -&gt; %2</translation>
    </message>
    <message>
        <source>转换失败 %1:%2</source>
        <translation>Failed %1: %2</translation>
    </message>
    <message>
        <source>监视文件夹:%1</source>
        <translation>Watch folder: %1</translation>
    </message>
    <message>
        <source>无法监视这个文件夹:%1</source>
        <translation>Cannot watch this folder: %1</translation>
    </message>
    <message>
        <source>以下地址不是本机上的文件，未添加到列表:</source>
        <translation>These addresses are not files on this computer and were not added to the list:</translation>
    </message>
    <message>
        <source>没有可以打开 %1 的程序，使用手册显示在这里。</source>
        <translation>No program opens %1; the manual is shown here.</translation>
    </message>
</context>
<context>
    <name>marvo::TfrmPreference</name>
    <message>
        <source>Use Compression Quality to set the compression quality of the <byte value="xd"/>
JPEG image when writing out a snapshot jpeg image. Higher compression <byte value="xd"/>
results in a poorer picture quality, but a smaller file size. <byte value="xd"/>
<byte value="xd"/>
 The higher the Compression Quality value (up to a maximum of 100), <byte value="xd"/>
the better the image quality, but the larger the file size. <byte value="xd"/>
The lower the Compression Quality value (to a minimum of 1),<byte value="xd"/>
 the smaller the resulting file size, but at the expense of picture quality.</source>
        <translation>Use Compression Quality to set the compression quality of the <byte value="xd"/>
JPEG image when writing out a snapshot jpeg image. Higher compression <byte value="xd"/>
results in a poorer picture quality, but a smaller file size. <byte value="xd"/>
<byte value="xd"/>
 The higher the Compression Quality value (up to a maximum of 100), <byte value="xd"/>
the better the image quality, but the larger the file size. <byte value="xd"/>
The lower the Compression Quality value (to a minimum of 1),<byte value="xd"/>
 the smaller the resulting file size, but at the expense of picture quality.</translation>
    </message>
    <message>
        <source>快照文件夹还不存在:%1</source>
        <translation>The snapshot folder does not exist yet: %1</translation>
    </message>
</context>
<context>
    <name>marvo::TfrmSettings</name>
    <message>
        <source>比特率:</source>
        <translation>Bit rate:</translation>
    </message>
    <message>
        <source>质量:</source>
        <translation>Quality:</translation>
    </message>
    <message>
        <source>质量: %1 = 画面更好 (文件更大), %2 = 文件更小 (画面较差)</source>
        <translation>Quality: %1 = better picture (larger file), %2 = smaller file (poorer picture)</translation>
    </message>
</context>
<context>
    <name>marvo::TfrmTrim</name>
    <message>
        <source>无法打开文件:%1</source>
        <translation>Cannot open the file: %1</translation>
    </message>
</context>
<context>
    <name>marvo::TfrmProgress</name>
    <message>
        <source>本文件 %1，全部 %2</source>
        <translation>this file %1, all %2</translation>
    </message>
    <message>
        <source>还没有转换出画面，没有保存快照。</source>
        <translation>No picture has been converted yet; no snapshot was saved.</translation>
    </message>
    <message>
        <source>快照 %1 已保存到 %2</source>
        <translation>Snapshot %1 saved in %2</translation>
    </message>
</context>
<context>
    <name>marvo::TfrmManual</name>
    <message>
        <source>使用手册</source>
        <translation>Manual</translation>
    </message>
</context>
<context>
    <name>FolderWarning</name>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>无法创建输出目录:%1.It will create default directory %2!</source>
        <translation>Cannot create the output folder %1. The default folder %2 is used instead.</translation>
    </message>
</context>
<context>
    <name>TfrmWatchFolder</name>
    <message>
        <source>监视文件夹</source>
        <translation>Watch Folder</translation>
    </message>
    <message>
        <source>监视的文件夹:</source>
        <translation>Folder to watch:</translation>
    </message>
    <message>
        <source>浏览</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>包括子文件夹</source>
        <translation>Include subfolders</translation>
    </message>
    <message>
        <source>转换后把原文件移到:</source>
        <translation>After converting, move the originals to:</translation>
    </message>
    <message>
        <source>新文件大小不再变化后,按当前的输出格式转换到输出目录。</source>
        <translation>New files are converted with the current output format into the output folder once their size stops changing.</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>marvo::TfrmWatchFolder</name>
    <message>
        <source>请选择一个存在的文件夹来监视。</source>
        <translation>Choose an existing folder to watch.</translation>
    </message>
    <message>
        <source>请选择转换后原文件要移到的文件夹。</source>
        <translation>Choose the folder the originals go to after converting.</translation>
    </message>
    <message>
        <source>原文件不能移到被监视的文件夹本身。</source>
        <translation>The originals cannot go to the watched folder itself.</translation>
    </message>
</context>
<context>
    <name>marvo::TWatchFolderJob</name>
    <message>
        <source>正在监视 %1:已转换 %2 个,失败 %3 个</source>
        <translation>Watching %1: %2 converted, %3 failed</translation>
    </message>
    <message>
        <source>;正在转换 %1 (%2%)</source>
        <translation>; converting %1 (%2%)</translation>
    </message>
    <message>
        <source>;正在转换 %1</source>
        <translation>; converting %1</translation>
    </message>
</context>
<context>
    <name>WindowArguments</name>
    <message>
        <source>用法: marvovideoconverter [选项] [文件、文件夹或 file:// 地址...]

打开 Marvo Video Converter 的窗口，并把给出的文件（文件夹中的全部文件）加入列表；
会话中已有这个窗口时，文件交给那个窗口。

选项:
  -h, --help     显示本帮助
      --version  显示程序的名称和版本
  --             其后的参数都是文件名
</source>
        <translation>Usage: marvovideoconverter [options] [files, folders or file:// addresses...]

Opens the Marvo Video Converter window with the given files (every file of a given folder) in
its list; when the session already has this window, the files go to it.

Options:
  -h, --help     show this help
      --version  show the program&apos;s name and version
  --             every argument after it is a file name
</translation>
    </message>
    <message>
        <source>marvovideoconverter: 未知选项 %1（见 --help）</source>
        <translation>marvovideoconverter: unknown option %1 (see --help)</translation>
    </message>
</context>
<context>
    <name>TfrmSettings</name>
    <message>
        <source>导出(&amp;E)...</source>
        <translation>&amp;Export...</translation>
    </message>
    <message>
        <source>把这个输出格式和所选的值存为文件,带到别的电脑</source>
        <translation>Save this output format with the chosen values as a file, to take to another computer</translation>
    </message>
    <message>
        <source>导入(&amp;I)...</source>
        <translation>&amp;Import...</translation>
    </message>
    <message>
        <source>从文件加入一个输出格式,作为“我的”输出格式</source>
        <translation>Add an output format from a file, as one of "my" output formats</translation>
    </message>
</context>
<context>
    <name>marvo::TfrmSettings</name>
    <message>
        <source>输出格式文件 (*.marvoprofile *.ini)</source>
        <translation>Output format files (*.marvoprofile *.ini)</translation>
    </message>
    <message>
        <source>所有文件 (*)</source>
        <translation>All files (*)</translation>
    </message>
</context>
<context>
    <name>marvo::TTracksPage</name>
    <message>
        <source>音轨语言:</source>
        <translation>Sound languages:</translation>
    </message>
    <message>
        <source>ISO 639 代码, 如 eng,fra; any = 默认音轨; all = 全部音轨</source>
        <translation>ISO 639 codes such as eng,fra; any = the default track; all = every track</translation>
    </message>
    <message>
        <source>按语言</source>
        <translation>By language</translation>
    </message>
    <message>
        <source>音轨编号:</source>
        <translation>Sound track number:</translation>
    </message>
    <message>
        <source>可能时直接复制音轨 (AC-3, E-AC-3, DTS, AAC, Opus, FLAC)</source>
        <translation>Copy sound tracks as they are where the output takes them (AC-3, E-AC-3, DTS, AAC, Opus, FLAC)</translation>
    </message>
    <message>
        <source>按配置的声道</source>
        <translation>The profile&apos;s channels</translation>
    </message>
    <message>
        <source>单声道</source>
        <translation>Mono</translation>
    </message>
    <message>
        <source>立体声</source>
        <translation>Stereo</translation>
    </message>
    <message>
        <source>杜比定向逻辑 II</source>
        <translation>Dolby Pro Logic II</translation>
    </message>
    <message>
        <source>5.1 环绕声</source>
        <translation>5.1 surround</translation>
    </message>
    <message>
        <source>混音:</source>
        <translation>Mixdown:</translation>
    </message>
    <message>
        <source>常规</source>
        <translation>General</translation>
    </message>
    <message>
        <source>音轨</source>
        <translation>Tracks</translation>
    </message>
</context>
</TS>
