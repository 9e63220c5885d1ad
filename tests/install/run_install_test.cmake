# The installation test (cmake -P; the variables come from CTestRegister.cmake):
#  1. cmake --install of the build into WORK_DIR/prefix, and the files a user needs are there;
#  2. the hosts of this folder configure and build against that prefix only;
#  3. `veltrox register` of the prefix records the library in WORK_DIR/registry;
#  4. the C and the C++ host create VELTROX.FTSensor by programmatic identifier, load
#     a calibration file (and fail to load a missing one, exactly so), then call every
#     member of the five dual interfaces early, through the function tables, and late,
#     through Invoke, and print the same lines for both ways;
#  5. after `veltrox unregister` the registry holds no file and creation fails.
cmake_minimum_required(VERSION 3.25)

foreach(var BUILD_DIR HOSTS_SOURCE_DIR WORK_DIR INSTALL_LIBDIR INSTALL_BINDIR GENERATOR
            C_COMPILER CXX_COMPILER EXAMPLE)
    if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
        message(FATAL_ERROR "run_install_test.cmake needs -D${var}=...")
    endif()
endforeach()

set(prefix ${WORK_DIR}/prefix)
set(registry ${WORK_DIR}/registry)
set(hosts ${WORK_DIR}/hosts)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# Runs a command; fails the test unless it exits with `expect`.  The output is
# left in <out>.
function(run out expect)
    execute_process(COMMAND ${ARGN}
        RESULT_VARIABLE rc OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
    if(NOT rc STREQUAL "${expect}")
        string(JOIN " " command ${ARGN})
        message(FATAL_ERROR "${command}\nexited with ${rc}, not ${expect}\n"
                            "--- output:\n${stdout}\n--- errors:\n${stderr}")
    endif()
    set(${out} "${stdout}" PARENT_SCOPE)
endfunction()

function(expect_output what actual expected)
    if(NOT actual STREQUAL expected)
        message(FATAL_ERROR "${what}: output differs\n--- expected:\n${expected}\n"
                            "--- actual:\n${actual}")
    endif()
endfunction()

# ---- 1. install ----------------------------------------------------------------

set(config_args)
if(CONFIG)
    set(config_args --config ${CONFIG})
endif()
run(log 0 ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} ${config_args})

foreach(file
        include/automation/abi.h
        include/automation/registry.hpp
        include/veltrox/veltrox.h
        include/veltrox/veltrox_batch.h
        include/veltrox/veltrox_load.h
        include/veltrox/ft_sensor.hpp
        include/veltrox/calibration.hpp
        include/veltrox/tool_transforms.hpp
        ${INSTALL_LIBDIR}/libveltrox.so
        ${INSTALL_LIBDIR}/libveltrox-automation.so
        ${INSTALL_LIBDIR}/cmake/veltrox/veltroxConfig.cmake
        ${INSTALL_LIBDIR}/cmake/veltrox/veltroxConfigVersion.cmake
        ${INSTALL_LIBDIR}/cmake/veltrox/veltroxTargets.cmake
        ${INSTALL_LIBDIR}/pkgconfig/veltrox.pc
        ${INSTALL_LIBDIR}/pkgconfig/veltrox-automation.pc
        ${INSTALL_BINDIR}/veltrox)
    if(NOT EXISTS ${prefix}/${file})
        message(FATAL_ERROR "cmake --install did not install ${file}")
    endif()
endforeach()
# The static XML layer and the library's layers are part of libveltrox, not
# of the package, and so are their internal headers.
file(GLOB_RECURSE internal_files ${prefix}/*.a ${prefix}/include/xmldoc/*
     ${prefix}/include/veltrox/errors.hpp ${prefix}/include/veltrox/calibration_internals.hpp)
if(internal_files)
    message(FATAL_ERROR "internal parts of the library were installed: ${internal_files}")
endif()
# Nothing names the build tree: the package works wherever the prefix is.
foreach(file ${INSTALL_LIBDIR}/pkgconfig/veltrox.pc ${INSTALL_LIBDIR}/pkgconfig/veltrox-automation.pc)
    file(READ ${prefix}/${file} text)
    string(FIND "${text}" "${BUILD_DIR}" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "${file} names the build folder:\n${text}")
    endif()
endforeach()

run(idl 0 ${prefix}/${INSTALL_BINDIR}/veltrox typelib)
string(FIND "${idl}" "library VELTROX" at)
if(at EQUAL -1)
    message(FATAL_ERROR "veltrox typelib printed no type library:\n${idl}")
endif()

# ---- 2. build the hosts against the prefix -------------------------------------------

set(ENV{PKG_CONFIG_PATH} ${prefix}/${INSTALL_LIBDIR}/pkgconfig)
run(log 0 ${CMAKE_COMMAND} -S ${HOSTS_SOURCE_DIR} -B ${hosts} -G ${GENERATOR}
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_C_COMPILER=${C_COMPILER}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    "-DCMAKE_C_FLAGS=${C_FLAGS}"
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${EXE_LINKER_FLAGS}"
    -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)
file(REAL_PATH ${prefix} real_prefix)
if(NOT log MATCHES "veltrox package: ${real_prefix}/" AND NOT log MATCHES "veltrox package: ${prefix}/")
    message(FATAL_ERROR "the hosts did not find the package in ${prefix}:\n${log}")
endif()
run(log 0 ${CMAKE_COMMAND} --build ${hosts})

# The same hosts with the other compiler (GCC and clang both build against the
# installed headers), when the build names one: never under the sanitizers,
# whose run times differ between the compilers.
set(host_dirs ${hosts})
if(OTHER_C_COMPILER AND OTHER_CXX_COMPILER)
    run(log 0 ${CMAKE_COMMAND} -S ${HOSTS_SOURCE_DIR} -B ${hosts}-other-compiler -G ${GENERATOR}
        -DCMAKE_BUILD_TYPE=Release
        -DCMAKE_C_COMPILER=${OTHER_C_COMPILER}
        -DCMAKE_CXX_COMPILER=${OTHER_CXX_COMPILER}
        -DCMAKE_PREFIX_PATH=${prefix}
        -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
        -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)
    run(log 0 ${CMAKE_COMMAND} --build ${hosts}-other-compiler)
    list(APPEND host_dirs ${hosts}-other-compiler)
endif()

# ---- 3. register ---------------------------------------------------------------------

set(ENV{AUTOMATION_REGISTRY} ${registry})
run(log 0 ${prefix}/${INSTALL_BINDIR}/veltrox register)
file(READ ${registry}/clsid/{abd70618-f19d-479e-a455-63e13905c42f} class_entry)
if(NOT class_entry MATCHES "\nserver=${real_prefix}/${INSTALL_LIBDIR}/libveltrox\\.so")
    message(FATAL_ERROR "the registry does not name the installed library:\n${class_entry}")
endif()

# ---- 4. run the hosts ------------------------------------------------------------------

set(missing ${WORK_DIR}/no-such-calibration.xml)
get_filename_component(example_dir ${EXAMPLE} DIRECTORY)
set(before_load [=[created VELTROX.FTSensor
Version = 1.2.4 (vt 8)
Serial: error 0x80040204 source "F/T Module" description "Property read with no calibration file in memory." help 1308
early Serial: error 0x80040204 source "F/T Module" description "Property read with no calibration file in memory." help 1308
]=])
# Given the temperature-compensated example as well, the hosts call every
# member of the five dual interfaces through the function tables and through
# Invoke, each on objects of its own prepared the same way, and print a line
# per call when both ways agree (a read of both sets after a call that
# changes them, a comparison of the files that SaveScript wrote); any
# difference prints MISMATCH and fails the host.
set(tempcomp_example ${example_dir}/ft-sensor-tempcomp.xml)
set(members [=[every member, through the function tables and through Invoke:
FTSensor.get_CalFilePath = @EXAMPLE@ (vt 8)
FTSensor.put_CalFilePath: ok
  then Serial = FT24311 (vt 8)
FTSensor.put_CalFilePath of no file: error 0x80040202 source "F/T Module" description "Cannot open the specified calibration file." help 1307
  then Serial = FT24017 (vt 8)
FTSensor.get_NumChannels = 7 (vt 2)
FTSensor.get_NumChannels with no file: error 0x80040204 source "F/T Module" description "Property read with no calibration file in memory." help 1308
FTSensor.get_Serial = FT24017 (vt 8)
FTSensor.get_Serial with no file: error 0x80040204 source "F/T Module" description "Property read with no calibration file in memory." help 1308
FTSensor.get_BodyStyle = Nexa-45 (vt 8)
FTSensor.get_Family = Analog (vt 8)
FTSensor.get_Calibrations = an object of _Calibrations (vt 9)
FTSensor.get_Calibrations with no file = an object of _Calibrations (vt 9)
FTSensor.get_Version = 1.2.4 (vt 8)
FTSensor.LoadScript: ok
  then Serial = FT24311 (vt 8)
FTSensor.LoadScript of no file: error 0x8004020d source "F/T Module" description "Cannot open the specified script file." help 1313
  then Serial = FT24017 (vt 8)
FTSensor.SaveScript: ok
  then the files written: the same
FTSensor.SaveScript into no folder: error 0x8004020f source "F/T Module" description "Could not save script file." help 1315
FTSensor.SaveScript with no file: error 0x80040204 source "F/T Module" description "Property read with no calibration file in memory." help 1308
  then the files written: the same
Calibrations.get_Item(1) = an object of _Calibration (vt 9)
Calibrations.get_Item("NX45-300-25") = an object of _Calibration (vt 9)
Calibrations.get_Item(99): error 0x80040205 source "F/T Module" description "Bad calibration name or index out of range." help 1302
Calibrations.get_Item(missing): HRESULT 0x8002000f "Parameter not optional."
Calibrations.get_Count = 1 (vt 5)
Calibrations.NewEnum = an enumerator of [an object of _Calibration] (vt 13)
Calibration.ConvertToFT = 6 doubles (vt 8197)
Calibration.ConvertToFT in lbf and lbf-in = 6 doubles (vt 8197)
Calibration.ConvertToFT in lbf-in only = 6 doubles (vt 8197)
Calibration.ConvertToFT, units empty = 6 doubles (vt 8197)
Calibration.ConvertToFT, temperature compensated = 6 doubles (vt 8197)
Calibration.ConvertToFT, biased, in lbf = 6 doubles (vt 8197)
Calibration.ConvertToFT of 3 voltages: error 0x8004020c source "F/T Module" description "6 voltage channels expected." help 1306
Calibration.ConvertToFT of text: error 0x80040201 source "F/T Module" description "Internal error: Type mismatch" help 1312
Calibration.ConvertToFT in parsec: error 0x80040206 source "F/T Module" description "Unknown force units: parsec" help 0
Calibration.GetMatrix = 6x6 doubles (vt 8197)
Calibration.GetMatrix in lbf and lbf-in = 6x6 doubles (vt 8197)
Calibration.GetMatrix in lbf-in only = 6x6 doubles (vt 8197)
Calibration.GetMatrix in parsec: error 0x80040206 source "F/T Module" description "Unknown force units: parsec" help 0
Calibration.Bias: ok
  then ConvertToFT = 6 doubles (vt 8197)
Calibration.Bias of 3 voltages: error 0x8004020c source "F/T Module" description "6 voltage channels expected." help 1306
  then ConvertToFT = 6 doubles (vt 8197)
Calibration.ClearBias: ok
  then ConvertToFT = 6 doubles (vt 8197)
Calibration.get_CalDate = 45365 (vt 7)
Calibration.get_ForceUnits = lb (vt 8)
Calibration.put_ForceUnits lbf: ok
  then ConvertToFT = 6 doubles (vt 8197)
Calibration.put_ForceUnits parsec: error 0x80040206 source "F/T Module" description "Unknown force units: parsec" help 0
  then ForceUnits = N (vt 8)
Calibration.get_TorqueUnits = Nm (vt 8)
Calibration.put_TorqueUnits lbf-in: ok
  then ConvertToFT = 6 doubles (vt 8197)
Calibration.put_TorqueUnits parsec: error 0x80040206 source "F/T Module" description "Unknown torque units: parsec" help 0
  then TorqueUnits = Nm (vt 8)
Calibration.get_DistUnits = in (vt 8)
Calibration.put_DistUnits in: ok
  then ConvertToFT = 6 doubles (vt 8197)
Calibration.put_DistUnits parsec: error 0x80040206 source "F/T Module" description "Unknown distance units: parsec" help 0
  then DistUnits = m (vt 8)
Calibration.get_AngleUnits = degrees (vt 8)
Calibration.put_AngleUnits radians: ok
  then AngleUnits = radians (vt 8)
Calibration.put_AngleUnits parsec: error 0x80040206 source "F/T Module" description "Unknown angle units: parsec" help 0
  then AngleUnits = degrees (vt 8)
Calibration.get_PartNumber = NX45-300-25 (vt 8)
Calibration.get_Index = 1 (vt 2)
Calibration.get_ToolTransforms = an object of _ToolTransforms (vt 9)
Calibration.get_TempCompAvailable = True (vt 11)
Calibration.get_TempCompAvailable without = False (vt 11)
Calibration.get_TempCompEnabled = True (vt 11)
Calibration.put_TempCompEnabled True: ok
  then ConvertToFT = 6 doubles (vt 8197)
Calibration.put_TempCompEnabled False: ok
  then ConvertToFT = 6 doubles (vt 8197)
Calibration.put_TempCompEnabled True without: error 0x8004020a source "F/T Module" description "Temperature compensation is not available on this calibration." help 1309
  then TempCompEnabled = False (vt 11)
Calibration.get_BiasSlopes(0) = 0.00412 (vt 5)
Calibration.get_BiasSlopes(5) = -0.00345 (vt 5)
Calibration.get_BiasSlopes(99): error 0x80040210 source "F/T Module" description "Channel index must be 0 to 5." help 1316
Calibration.get_BiasSlopes(0) without: error 0x8004020a source "F/T Module" description "Temperature compensation is not available on this calibration." help 1309
Calibration.get_GainSlopes(0) = 0.00121 (vt 5)
Calibration.get_GainSlopes(5) = 0.00126 (vt 5)
Calibration.get_GainSlopes(99): error 0x80040210 source "F/T Module" description "Channel index must be 0 to 5." help 1316
Calibration.get_GainSlopes(0) without: error 0x8004020a source "F/T Module" description "Temperature compensation is not available on this calibration." help 1309
Calibration.get_Thermistor = 2.4837 (vt 5)
Calibration.get_Thermistor without: error 0x8004020a source "F/T Module" description "Temperature compensation is not available on this calibration." help 1309
Calibration.ResetDefaults: ok
  then ConvertToFT = 6 doubles (vt 8197)
Calibration.get_AxisName(2) = Fy (vt 8)
Calibration.get_AxisName("Tz") = Tz (vt 8)
Calibration.get_AxisName(99): error 0x8004020b source "F/T Module" description "Bad axis name or index out of range." help 1301
Calibration.get_AxisName(Null): error 0x8004020b source "F/T Module" description "Bad axis name or index out of range." help 1301
Calibration.get_AxisName(missing): HRESULT 0x8002000f "Parameter not optional."
Calibration.get_NumAxes = 6 (vt 2)
Calibration.get_AxisMaxLoad("Fz") = 600 (vt 5)
Calibration.get_AxisMaxLoad(3) = 600 (vt 5)
Calibration.get_AxisMaxLoad("Qq"): error 0x8004020b source "F/T Module" description "Bad axis name or index out of range." help 1301
Calibration.get_AxisMaxLoad(missing): HRESULT 0x8002000f "Parameter not optional."
Calibration.get_OutputMode = Ground Referenced Differential (vt 8)
Calibration.get_OutputRange = 10 (vt 5)
Calibration.get_OutputBipolar = True (vt 11)
ToolTransforms.SetAsArray: ok
  then ConvertToFT = 6 doubles (vt 8197)
ToolTransforms.SetAsArray in in and radians: ok
  then ConvertToFT = 6 doubles (vt 8197)
ToolTransforms.SetAsArray of 5 values: error 0x80040207 source "F/T Module" description "Tool transform array must contain 6 elements." help 1303
  then Count = 1 (vt 3)
ToolTransforms.SetAsArray in parsec: error 0x80040206 source "F/T Module" description "Unknown distance units: parsec" help 0
  then Count = 1 (vt 3)
ToolTransforms.Add("Rx", 1.25) = an object of _ToolTransform (vt 9)
  then ConvertToFT = 6 doubles (vt 8197)
ToolTransforms.Add("Dy", 1.25, "in") = an object of _ToolTransform (vt 9)
  then ConvertToFT = 6 doubles (vt 8197)
ToolTransforms.Add("Qx", 1.25): error 0x80040207 source "F/T Module" description "Tool transform axis must be Dx, Dy, Dz, Rx, Ry, or Rz." help 1303
  then Count = 1 (vt 3)
ToolTransforms.get_Item(1) = an object of _ToolTransform (vt 9)
ToolTransforms.get_Item(99): error 0x80040208 source "F/T Module" description "Tool transform index out of range." help 1304
ToolTransforms.get_Item(missing): HRESULT 0x8002000f "Parameter not optional."
ToolTransforms.get_Count = 1 (vt 3)
ToolTransforms.Remove(1): ok
  then ConvertToFT = 6 doubles (vt 8197)
ToolTransforms.Remove(99): error 0x80040208 source "F/T Module" description "Tool transform index out of range." help 1304
  then Count = 1 (vt 3)
ToolTransforms.Remove(missing): HRESULT 0x8002000f "Parameter not optional."
  then Count = 1 (vt 3)
ToolTransforms.RemoveAll: ok
  then Count = 0 (vt 3)
ToolTransforms.NewEnum = an enumerator of [an object of _ToolTransform] (vt 13)
ToolTransform.put_Axis Dx: ok
  then ConvertToFT = 6 doubles (vt 8197)
ToolTransform.put_Axis Qq: error 0x80040207 source "F/T Module" description "Tool transform axis must be Dx, Dy, Dz, Rx, Ry, or Rz." help 1303
  then Axis = Dz (vt 8)
ToolTransform.get_Axis = Dz (vt 8)
ToolTransform.put_Value -7.5: ok
  then ConvertToFT = 6 doubles (vt 8197)
ToolTransform.get_Value = 2.5 (vt 5)
ToolTransform.put_Units in: ok
  then ConvertToFT = 6 doubles (vt 8197)
ToolTransform.put_Units parsec: error 0x80040206 source "F/T Module" description "Unknown distance units: parsec" help 0
  then Units = mm (vt 8)
ToolTransform.get_Units = mm (vt 8)
]=])
string(CONFIGURE "${members}" members @ONLY)
string(CONCAT loaded "${before_load}" "CalFilePath let: ok\n" "${members}")
string(CONCAT not_loaded "${before_load}" [=[CalFilePath let: error 0x80040202 source "F/T Module" description "Cannot open the specified calibration file." help 1307
]=])

# With VALGRIND set, the C host runs under it and must run clean: any memory
# error or definite leak makes it exit 1.
set(checked_host_c)
if(VALGRIND)
    set(checked_host_c ${VALGRIND} -q --error-exitcode=1 --leak-check=full
                       --errors-for-leak-kinds=definite
                       --suppressions=${HOSTS_SOURCE_DIR}/valgrind.supp)
endif()
foreach(dir ${host_dirs})
    foreach(host host_c host_cpp)
        set(launcher)
        if(host STREQUAL "host_c")
            set(launcher ${checked_host_c})
        endif()
        run(out 0 ${launcher} ${dir}/${host} ${EXAMPLE} ${tempcomp_example})
        expect_output("${dir}/${host} ${EXAMPLE}" "${out}" "${loaded}")
        run(out 0 ${launcher} ${dir}/${host} ${missing} ${tempcomp_example})
        expect_output("${dir}/${host} ${missing}" "${out}" "${not_loaded}")
    endforeach()
endforeach()

# ---- 5. unregister -----------------------------------------------------------------------

run(log 0 ${prefix}/${INSTALL_BINDIR}/veltrox unregister)
file(GLOB_RECURSE left LIST_DIRECTORIES false ${registry}/*)
if(left)
    message(FATAL_ERROR "files left in the registry after unregistering: ${left}")
endif()
foreach(dir ${host_dirs})
    foreach(host ${dir}/host_c ${dir}/host_cpp)
        run(out 1 ${host} ${EXAMPLE})
        expect_output("${host} after unregistering" "${out}"
                      "create VELTROX.FTSensor: failed 0x800401f3\n")
    endforeach()
endforeach()

# ---- 6. the visualizer control, when the build holds it ------------------------------------

if(EXISTS ${hosts}/pendra_host)
    foreach(file include/pendra/pendra.h include/pendra/pendra_ctrl.hpp
                 include/pendra/control/site.hpp include/pendra/surface/surface.hpp
                 ${INSTALL_LIBDIR}/libpendra.so ${INSTALL_LIBDIR}/pkgconfig/pendra.pc)
        if(NOT EXISTS ${prefix}/${file})
            message(FATAL_ERROR "cmake --install did not install ${file}")
        endif()
    endforeach()
    # Only public headers: nothing from the library's sources.
    file(GLOB_RECURSE private_headers ${prefix}/include/pendra/*module.hpp)
    if(private_headers)
        message(FATAL_ERROR "internal headers were installed: ${private_headers}")
    endif()
    set(ENV{AUTOMATION_REGISTRY} ${WORK_DIR}/pendra-registry)
    unset(ENV{DISPLAY})
    run(out 0 ${hosts}/pendra_host)
    file(GLOB_RECURSE left LIST_DIRECTORIES false ${WORK_DIR}/pendra-registry/*)
    if(left)
        message(FATAL_ERROR "files left in the registry after unregistering Pendra: ${left}")
    endif()
endif()

# ---- 7. the Qt widget, when the build holds it ---------------------------------------------

if(EXISTS ${hosts}/pendra_qt_host)
    run(out 0 ${hosts}/pendra_qt_host)
endif()

message(STATUS "installed, built two hosts against ${prefix}, registered, created and unregistered")
